/*
 * Builds the tab row: one button per tab, kept in a map keyed by tab, plus a QVariantAnimation
 * over a fractional tab index. Buttons hold no selected state of their own; each one asks the
 * switcher for selected() when it paints, so setSelected repaints them all. The switcher paints
 * its card and the accent fill at highlightRect, which interpolates between two button geometries
 * at the animation's current index, and the buttons then paint their labels on top as children. A
 * click only emits tabChosen; the highlight moves once setSelected is called.
 */
#include "Features/Settings/SettingsTabSwitcher.h"

#include "Utils/KeyboardFocusRing.h"
#include "Utils/TechCard.h"
#include "Utils/TechCardShadow.h"
#include "Utils/TechTheme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int padding = 5;
constexpr qreal cornerRadius = 8;

// Returns the tab's position in allSettingsTabs, 0..3. This matches the layout order because the
// buttons are added in that array's order.
int indexOf(SettingsTab tab)
{
    const auto found = std::find(allSettingsTabs.begin(), allSettingsTabs.end(), tab);
    return static_cast<int>(found - allSettingsTabs.begin());
}

// One tab: its symbol and upper-cased title, on the accent fill while selected.
class SettingsTabButton : public QAbstractButton
{
public:
    SettingsTabButton(SettingsTab tab, const SettingsTabSwitcher* switcher, QWidget* parent)
        : QAbstractButton(parent)
        , m_tab(tab)
        , m_switcher(switcher)
    {
        // The visible text is upper-cased, while the accessible name keeps the title's normal
        // case.
        setText(title(tab).toUpper());
        setAccessibleName(title(tab));
        setObjectName(QStringLiteral("SettingsTab_") + rawValue(tab));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFont(TechTheme::labelFont());
        KeyboardFocusRing::track(this);
    }

    QSize sizeHint() const override
    {
        // The hint is the label's measured width plus 20, and the font height plus 20.
        return QSize(int(TechTheme::labelWidth(text(), symbolName(m_tab), font())) + 20,
            fontMetrics().height() + 20);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const ThemePalette p = TechTheme::activePalette();
        const bool selected = m_switcher->selected() == m_tab;
        // The accent fill is the switcher's, so it can move between the buttons. The ring shows
        // only for focus the keyboard brought: focus that lands here on its own (the window
        // opening, a focused control going away) would read as a second selected tab.
        if (KeyboardFocusRing::shows(this)) {
            painter.setPen(QPen(selected ? p.onAccent : p.accent, 1));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
        }
        TechTheme::paintFittedLabel(painter, QRectF(rect()), text(), symbolName(m_tab), font(),
            selected ? p.onAccent : p.muted, 0.78);
    }

private:
    SettingsTab m_tab;
    const SettingsTabSwitcher* m_switcher;
};

} // namespace

SettingsTabSwitcher::SettingsTabSwitcher(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingsTabSwitcher"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(6);
    for (SettingsTab tab : allSettingsTabs) {
        // The switcher is passed both as the object to ask for the selection and as the parent.
        auto* button = new SettingsTabButton(tab, this, this);
        layout->addWidget(button, 1);
        m_buttons[tab] = button;
        // The tab is captured by value, so each button reports its own tab.
        connect(button, &QAbstractButton::clicked, this, [this, tab] { Q_EMIT tabChosen(tab); });
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_highlight.setDuration(TechTheme::springDurationMs);
    m_highlight.setEasingCurve(TechTheme::springEasing());
    // Start and end both hold the first index, so highlightIndex has a valid end value before any
    // move.
    m_highlight.setStartValue(qreal(indexOf(m_selected)));
    m_highlight.setEndValue(qreal(indexOf(m_selected)));
    connect(&m_highlight, &QVariantAnimation::valueChanged, this, [this] { update(); });
    TechCardShadow::cast(this, false, cornerRadius);
}

void SettingsTabSwitcher::setSelected(SettingsTab tab)
{
    // The start is read before m_selected changes and comes from the running value if a move is
    // under way. Example: chosen again at index 1.4, the fill continues from 1.4 and does not
    // jump.
    const qreal from = highlightIndex();
    m_selected = tab;
    const qreal to = indexOf(tab);
    m_highlight.stop();
    m_highlight.setStartValue(from);
    m_highlight.setEndValue(to);
    // Adding 1 keeps qFuzzyCompare usable when an index is 0. While the row is hidden, nothing
    // starts, and the stored end value makes highlightIndex return the target at once.
    if (isVisible() && !qFuzzyCompare(1 + from, 1 + to)) {
        m_highlight.start();
    }
    // Every button repaints, because each one's text colour depends on whether it is the selected
    // tab.
    for (const auto& [each, button] : m_buttons) {
        button->update();
    }
    update();
}

qreal SettingsTabSwitcher::highlightIndex() const
{
    // A running move reports its current value; otherwise the last end value is used.
    if (m_highlight.state() == QAbstractAnimation::Running) {
        return m_highlight.currentValue().toReal();
    }
    return m_highlight.endValue().isValid() ? m_highlight.endValue().toReal()
                                            : qreal(indexOf(m_selected));
}

QRectF SettingsTabSwitcher::highlightRect() const
{
    // Between the geometries of the two buttons it lies between, in proportion.
    const qreal index = std::clamp(highlightIndex(), 0.0, qreal(allSettingsTabs.size() - 1));
    const int lower = static_cast<int>(std::floor(index));
    // At the last tab, upper equals lower, so the rectangle is that button's own.
    const int upper = std::min(lower + 1, static_cast<int>(allSettingsTabs.size()) - 1);
    const QRectF a = QRectF(m_buttons.at(allSettingsTabs[lower])->geometry());
    const QRectF b = QRectF(m_buttons.at(allSettingsTabs[upper])->geometry());
    // Example: index 1.25 gives lower 1, upper 2 and t 0.25. The fill starts a quarter of the way
    // from button 1's left edge toward button 2's, and its width blends the two widths the same
    // way.
    const qreal t = index - lower;
    return QRectF(a.left() + (b.left() - a.left()) * t, a.top(),
        a.width() + (b.width() - a.width()) * t, a.height());
}

void SettingsTabSwitcher::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The card is painted first and the fill over it; the child buttons draw their labels after
    // this.
    TechCard::paint(painter, QRectF(rect()), false, cornerRadius);
    QPainterPath fill;
    fill.addRoundedRect(highlightRect(), 6, 6);
    painter.fillPath(fill, TechTheme::activePalette().accent);
}
