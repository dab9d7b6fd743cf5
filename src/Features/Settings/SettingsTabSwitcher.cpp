#include "Features/Settings/SettingsTabSwitcher.h"

#include "Utils/TechCard.h"
#include "Utils/TechTheme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int padding = 5;

// One tab: its symbol and upper-cased title, on the accent fill while selected.
class SettingsTabButton : public QAbstractButton
{
public:
    SettingsTabButton(SettingsTab tab, const SettingsTabSwitcher* switcher, QWidget* parent)
        : QAbstractButton(parent)
        , m_tab(tab)
        , m_switcher(switcher)
    {
        setText(title(tab).toUpper());
        setAccessibleName(title(tab));
        setObjectName(QStringLiteral("SettingsTab_") + rawValue(tab));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFont(TechTheme::labelFont());
    }

    QSize sizeHint() const override
    {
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
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        if (selected) {
            painter.fillPath(shape, p.accent);
        }
        if (hasFocus()) {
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
        auto* button = new SettingsTabButton(tab, this, this);
        layout->addWidget(button, 1);
        m_buttons[tab] = button;
        connect(button, &QAbstractButton::clicked, this, [this, tab] { Q_EMIT tabChosen(tab); });
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsTabSwitcher::setSelected(SettingsTab tab)
{
    m_selected = tab;
    for (const auto& [each, button] : m_buttons) {
        button->update();
    }
    update();
}

void SettingsTabSwitcher::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    TechCard::paint(painter, QRectF(rect()), false, 8);
}
