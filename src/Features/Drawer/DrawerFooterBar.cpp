/*
 * Builds the footer from left to right: painted key-hint pills, then the Clear All button as a
 * child widget, then the painted "Local" badge against the right edge. visibleHintCount works out
 * how many pills fit beside the fixed width of the button and the badge, so a narrow footer drops
 * hints from the end. sizeHint asks for room for every hint, and minimumSizeHint asks for room for
 * none. resizeEvent places the button just left of the badge. A click on the button is passed on
 * as clearRequested.
 */
#include "Features/Drawer/DrawerFooterBar.h"

#include "Utils/KeyboardFocusRing.h"
#include "Utils/TechTheme.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int pillWidth = 42;
constexpr int pillHeight = 34;
constexpr int spacing = 6;
constexpr int topMargin = 4;

QFont actionFont()
{
    return TechTheme::systemFont(12, QFont::Medium);
}

// "Clear All": a trash symbol and the text in the success colour, no chrome.
class ClearButton : public QAbstractButton
{
public:
    explicit ClearButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("ClearAllButton"));
        setText(QStringLiteral("Clear All"));
        setCursor(Qt::PointingHandCursor);
        // Tab reaches it; a click leaves the keyboard where it was.
        setFocusPolicy(Qt::TabFocus);
        KeyboardFocusRing::track(this);
    }
    // Adds 4 to the label's width, which matches the 2 pixels the painted label is inset from each
    // side.
    QSize sizeHint() const override
    {
        const qreal width = TechTheme::labelWidth(text(), QStringLiteral("trash"), actionFont());
        return QSize(static_cast<int>(std::ceil(width)) + 4, pillHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor colour = TechTheme::activePalette().success;
        // While pressed, the label is drawn at 60% opacity.
        if (isDown()) {
            colour = ThemePalette::withOpacity(colour, 0.6);
        }
        TechTheme::paintFittedLabel(painter, QRectF(rect()).adjusted(2, 0, -2, 0), text(),
            QStringLiteral("trash"), actionFont(), colour, 0.8);
        if (KeyboardFocusRing::shows(this)) {
            KeyboardFocusRing::paint(painter, QRectF(rect()), 8);
        }
    }
};

} // namespace

QList<DrawerFooterBar::Hint> DrawerFooterBar::hints()
{
    // The list order is the drawing order, so hints are dropped from the end of this list first.
    return {
        { QStringLiteral("Ctrl+N"), QStringLiteral("New") },
        { QStringLiteral("Ctrl+R"), QStringLiteral("Scan") },
        { QStringLiteral("Alt+T"), QStringLiteral("Text") },
        { QStringLiteral("Ctrl+V"), QStringLiteral("Paste") },
        { QStringLiteral("Ctrl+1–9"), QStringLiteral("1-9") },
    };
}

DrawerFooterBar::DrawerFooterBar(QWidget* parent)
    : QWidget(parent)
    , m_clear(new ClearButton(this))
{
    setObjectName(QStringLiteral("DrawerFooter"));
    // clicked carries a bool that clearRequested does not take, so Qt drops that argument.
    connect(m_clear, &QAbstractButton::clicked, this, &DrawerFooterBar::clearRequested);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

qreal DrawerFooterBar::badgeWidth() const
{
    // The badge is as wide as its label with the shield symbol, plus 2 pixels.
    return TechTheme::labelWidth(
               QStringLiteral("Local"), QStringLiteral("checkmark.shield"), actionFont())
        + 2;
}

int DrawerFooterBar::visibleHintCount() const
{
    // The fixed part is the button, one gap and the badge; one more gap separates the last pill
    // from the button.
    const qreal fixed = m_clear->sizeHint().width() + spacing + badgeWidth();
    const qreal room = width() - fixed - spacing;
    // n pills need n widths and n - 1 gaps, so adding one gap back makes the division exact. For
    // example, with a 360-pixel footer, an 80-pixel button and a 60-pixel badge: room = 360 - 146
    // - 6 = 208, and (208 + 6) / 48 gives 4 pills.
    const int fit = static_cast<int>((room + spacing) / (pillWidth + spacing));
    // A footer too narrow for even the fixed part gives a negative count, which becomes 0. The
    // count is also capped at the number of hints.
    return std::clamp(fit, 0, static_cast<int>(hints().size()));
}

QSize DrawerFooterBar::sizeHint() const
{
    const int hintsWidth = static_cast<int>(hints().size()) * (pillWidth + spacing);
    return QSize(
        hintsWidth + m_clear->sizeHint().width() + spacing + static_cast<int>(badgeWidth()),
        topMargin + pillHeight);
}

QSize DrawerFooterBar::minimumSizeHint() const
{
    // Only the button and the badge; every hint may be dropped.
    return QSize(m_clear->sizeHint().width() + spacing + static_cast<int>(badgeWidth()),
        topMargin + pillHeight);
}

void DrawerFooterBar::resizeEvent(QResizeEvent*)
{
    const QSize clear = m_clear->sizeHint();
    // Right-aligns the button so it ends one gap before the badge, at the same top margin as the
    // pills.
    const int x = width() - static_cast<int>(std::ceil(badgeWidth())) - spacing - clear.width();
    m_clear->setGeometry(x, topMargin, clear.width(), pillHeight);
}

void DrawerFooterBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const ThemePalette p = TechTheme::activePalette();
    const QFont caption = TechTheme::monospacedFont(10, QFont::Bold);
    const QFont label = TechTheme::systemFont(9, QFont::Medium);
    const QFontMetricsF captionMetrics(caption);
    const QFontMetricsF labelMetrics(label);
    // The caption and the label are stacked with one pixel between them, and the pair is centred
    // vertically in each pill.
    const qreal textHeight = captionMetrics.height() + 1 + labelMetrics.height();

    const auto all = hints();
    const int shown = visibleHintCount();
    for (int i = 0; i < shown; ++i) {
        // Pills start at x = 0, one pill width plus one gap apart; the half-pixel offsets keep the
        // one-pixel frame sharp.
        const QRectF pill(
            i * (pillWidth + spacing) + 0.5, topMargin + 0.5, pillWidth - 1, pillHeight - 1);
        QPainterPath frame;
        frame.addRoundedRect(pill, 6, 6);
        painter.setPen(QPen(p.line, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(frame);
        const qreal top = pill.center().y() - textHeight / 2;
        const QRectF inner = pill.adjusted(2, 0, -2, 0);
        // Both texts are fitted inside the pill with a 2-pixel margin on each side, the caption in
        // the monospaced font above the label.
        TechTheme::paintFittedLabel(painter,
            QRectF(inner.left(), top, inner.width(), captionMetrics.height()), all.at(i).caption,
            {}, caption, p.text, 0.72);
        TechTheme::paintFittedLabel(painter,
            QRectF(inner.left(), top + captionMetrics.height() + 1, inner.width(),
                labelMetrics.height()),
            all.at(i).label, {}, label, p.muted, 0.72);
    }
    const qreal badge = badgeWidth();
    // The badge is pinned to the right edge and is as tall as the pills.
    TechTheme::paintFittedLabel(painter, QRectF(width() - badge, topMargin, badge, pillHeight),
        QStringLiteral("Local"), QStringLiteral("checkmark.shield"), actionFont(), p.success, 1.0);
}
