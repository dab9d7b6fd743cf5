/*
 * Draws a rounded row of equal-width filter tabs and turns left-button releases into
 * tabClicked(index). A click does not change the selection: the owner decides what to do and calls
 * setSelectedIndex. All labels share one font from labelFont, which is cached until the next
 * resize, so every tab uses the same size and selecting a tab never changes it.
 */
#include "Features/Drawer/DrawerFilterBar.h"

#include "Utils/KeyboardFocusRing.h"
#include "Utils/TechTheme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int inset = 4;
constexpr int labelMargin = 12;
constexpr int labelPadding = 4;
constexpr qreal minimumLabelScale = 0.7;
const QString mediaSymbol = QStringLiteral("photo.artframe");

QFont tabFont()
{
    return TechTheme::systemFont(12, QFont::Bold);
}

} // namespace

DrawerFilterBar::DrawerFilterBar(QStringList titles, int mediaIndex, QWidget* parent)
    : QWidget(parent)
    , m_titles(std::move(titles))
    , m_mediaIndex(mediaIndex)
{
    setObjectName(QStringLiteral("DrawerFilterBar"));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the tabs (Left and Right switch them); a click leaves the keyboard where it
    // was.
    setFocusPolicy(Qt::TabFocus);
    KeyboardFocusRing::track(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DrawerFilterBar::setSelectedIndex(int index)
{
    m_selected = index;
    update();
}

QRect DrawerFilterBar::tabRect(int index) const
{
    // Counting at least one tab avoids dividing by zero when there are no titles. At a width of
    // 360 with four tabs, each is (360 - 8) / 4 = 88 wide, and tab 2 starts at x = 4 + 176 = 180.
    const int count = std::max<int>(1, static_cast<int>(m_titles.size()));
    const qreal width = (this->width() - 2.0 * inset) / count;
    return QRectF(inset + index * width, inset, width, height() - 2.0 * inset).toRect();
}

QFont DrawerFilterBar::labelFont() const
{
    // The cache is cleared in resizeEvent, because the room for each label depends on the width.
    if (m_labelFont) {
        return *m_labelFont;
    }
    const QFont full = tabFont();
    // Measured with the media tab's symbol, so that selecting it never changes the size.
    const qreal room = std::max<qreal>(1, tabRect(0).width() - 2.0 * labelPadding);
    qreal scale = 1.0;
    // Each title is measured in upper case, as it is painted. The smallest room/natural ratio
    // wins, so the longest label sets the scale for all of them.
    for (int i = 0; i < m_titles.size(); ++i) {
        const qreal natural = TechTheme::labelWidth(
            m_titles.at(i).toUpper(), i == m_mediaIndex ? mediaSymbol : QString(), full);
        if (natural > room) {
            scale = std::min(scale, room / natural);
        }
    }
    QFont font = full;
    if (scale < 1.0) {
        // For example, a label 100 wide in 80 pixels gives 0.8, and a 12-pixel font becomes
        // floor(9.6) = 9. Labels that still overflow at 0.7 are cut when painted.
        scale = std::max(minimumLabelScale, scale);
        font.setPixelSize(std::max(1, static_cast<int>(std::floor(full.pixelSize() * scale))));
    }
    m_labelFont = font;
    return font;
}

void DrawerFilterBar::resizeEvent(QResizeEvent* event)
{
    m_labelFont.reset();
    QWidget::resizeEvent(event);
}

QSize DrawerFilterBar::sizeHint() const
{
    const QFontMetricsF metrics(tabFont());
    // The height is the font's height plus the margins and insets; the width of 360 is only a
    // preferred width.
    return QSize(360, static_cast<int>(std::ceil(2 * inset + 2 * labelMargin + metrics.height())));
}

QSize DrawerFilterBar::minimumSizeHint() const
{
    return QSize(160, sizeHint().height());
}

void DrawerFilterBar::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on the release alone; the press is not tracked.
    if (event->button() != Qt::LeftButton) {
        return;
    }
    for (int i = 0; i < m_titles.size(); ++i) {
        // The inset around the tabs lies in no tab, so a release there emits nothing.
        if (tabRect(i).contains(event->position().toPoint())) {
            Q_EMIT tabClicked(i);
            return;
        }
    }
}

void DrawerFilterBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const ThemePalette p = TechTheme::activePalette();

    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.setPen(QPen(p.line, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(frame);
    if (KeyboardFocusRing::shows(this)) {
        // Same radius as the frame, so the ring follows its outline.
        KeyboardFocusRing::paint(painter, QRectF(rect()), 12);
    }

    const QFont font = labelFont();
    for (int i = 0; i < m_titles.size(); ++i) {
        const QRectF tab = tabRect(i);
        const bool selected = i == m_selected;
        if (selected) {
            QPainterPath fill;
            fill.addRoundedRect(tab, 8, 8);
            // Only the selected tab gets a fill: the success colour at 15% opacity.
            painter.fillPath(fill, ThemePalette::withOpacity(p.success, 0.15));
        }
        // The media symbol appears only while that tab is selected; labelFont already allowed room
        // for it.
        const QString symbol = selected && i == m_mediaIndex ? mediaSymbol : QString();
        // Already small enough for the longest label: a label that still does not fit is cut.
        TechTheme::paintFittedLabel(painter, tab.adjusted(labelPadding, 0, -labelPadding, 0),
            m_titles.at(i).toUpper(), symbol, font, selected ? p.success : p.muted, 1.0);
    }
}
