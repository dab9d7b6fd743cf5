/*
 * Paints the settings window's header by hand: the title in the display font, the caption under it
 * in the mono font, and a rounded pill with the shortcut text on the right, centred vertically.
 * pillRect is the single source of the pill's geometry. Painting uses it, and so does the shadow,
 * which gets a callback to it and is told to follow whenever the shortcut text, and with it the
 * pill width, changes.
 */
#include "Features/Settings/SettingsHeader.h"

#include "Utils/TechCard.h"
#include "Utils/TechCardShadow.h"
#include "Utils/TechTheme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

QFont titleFont()
{
    QFont font = TechTheme::displayFont();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    return font;
}

QFont pillFont()
{
    return TechTheme::monospacedFont(12, QFont::Bold);
}

} // namespace

SettingsHeader::SettingsHeader(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingsHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The radius is half the pill height, which comes from font metrics alone, so it is known
    // before the widget has a size. The lambda lets the shadow ask for the current rectangle
    // later.
    m_pillShadow
        = TechCardShadow::cast(this, false, pillRect().height() / 2, [this] { return pillRect(); });
}

void SettingsHeader::setShortcutText(const QString& text)
{
    m_shortcut = text;
    setAccessibleDescription(text);
    // The QPointer is null if no shadow was made or the shadow has since been deleted.
    if (m_pillShadow) {
        m_pillShadow->follow();
    }
    update();
}

QSize SettingsHeader::sizeHint() const
{
    const QFontMetricsF title(titleFont());
    const QFontMetricsF caption(TechTheme::monoFont());
    // The height is the title line, a 3 px gap and the caption line, rounded up, plus 2. For
    // example 20.4 + 3 + 14.2 = 37.6 gives 38 + 2 = 40. The width of 400 is only a hint, since the
    // policy expands horizontally.
    return QSize(400, int(std::ceil(title.height() + 3 + caption.height())) + 2);
}

QRectF SettingsHeader::pillRect() const
{
    const QFontMetricsF metrics(pillFont());
    const qreal width = metrics.horizontalAdvance(m_shortcut) + 24;
    const qreal height = metrics.height() + 16;
    // The pill is 24 px wider than its text and 16 px taller, sits 1 px in from the right edge and
    // is centred vertically. An empty shortcut still gives a 24 px wide pill.
    return QRectF(this->width() - width - 1, (this->height() - height) / 2, width, height);
}

void SettingsHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const ThemePalette p = TechTheme::activePalette();

    const QFont title = titleFont();
    const QFontMetricsF titleMetrics(title);
    painter.setFont(title);
    painter.setPen(p.text);
    // Text is drawn at its baseline, so an ascent of y puts the top of the title at 0. The
    // caption's baseline sits below the title height plus the same 3 px gap that sizeHint counts.
    painter.drawText(QPointF(0, titleMetrics.ascent()), SettingsHeader::title());
    const QFontMetricsF captionMetrics(TechTheme::monoFont());
    painter.setFont(TechTheme::monoFont());
    painter.setPen(p.muted);
    painter.drawText(
        QPointF(0, titleMetrics.height() + 3 + captionMetrics.ascent()), SettingsHeader::caption());

    const QRectF pill = pillRect();
    TechCard::paint(painter, pill, false, pill.height() / 2);
    painter.setFont(pillFont());
    painter.setPen(p.accent);
    painter.drawText(pill, Qt::AlignCenter, m_shortcut);
}
