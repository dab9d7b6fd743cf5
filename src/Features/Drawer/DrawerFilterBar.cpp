#include "Features/Drawer/DrawerFilterBar.h"

#include "Utils/TechTheme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int inset = 4;
constexpr int labelMargin = 12;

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
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DrawerFilterBar::setSelectedIndex(int index)
{
    m_selected = index;
    update();
}

QRect DrawerFilterBar::tabRect(int index) const
{
    const int count = std::max<int>(1, static_cast<int>(m_titles.size()));
    const qreal width = (this->width() - 2.0 * inset) / count;
    return QRectF(inset + index * width, inset, width, height() - 2.0 * inset).toRect();
}

QSize DrawerFilterBar::sizeHint() const
{
    const QFontMetricsF metrics(tabFont());
    return QSize(360, static_cast<int>(std::ceil(2 * inset + 2 * labelMargin + metrics.height())));
}

QSize DrawerFilterBar::minimumSizeHint() const
{
    return QSize(160, sizeHint().height());
}

void DrawerFilterBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    for (int i = 0; i < m_titles.size(); ++i) {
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

    for (int i = 0; i < m_titles.size(); ++i) {
        const QRectF tab = tabRect(i);
        const bool selected = i == m_selected;
        if (selected) {
            QPainterPath fill;
            fill.addRoundedRect(tab, 8, 8);
            painter.fillPath(fill, ThemePalette::withOpacity(p.success, 0.15));
        }
        const QString symbol
            = selected && i == m_mediaIndex ? QStringLiteral("photo.artframe") : QString();
        TechTheme::paintFittedLabel(painter, tab.adjusted(4, 0, -4, 0), m_titles.at(i).toUpper(),
            symbol, tabFont(), selected ? p.success : p.muted, 0.7);
    }
}
