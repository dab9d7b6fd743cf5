/*
 * Draws a capsule over a scroll area and maps between the source QScrollBar's value range and
 * pixel positions in its own height. attach() turns off the area's own bar, parents the indicator
 * to the area, and watches the area's resize and show events so followArea() keeps it placed. The
 * source's range and value signals drive visibility and repainting. handleRect() turns value,
 * range and page step into a handle; valueAt() inverts that for drags, with m_grab carrying the
 * press offset from press through move to release.
 */
#include "Features/Drawer/ClipListScrollBar.h"

#include "Utils/TechTheme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

ClipListScrollBar::ClipListScrollBar(QScrollBar& source, QWidget* parent)
    : QWidget(parent)
    , m_source(&source)
{
    setObjectName(QStringLiteral("ClipListScrollBar"));
    setAttribute(Qt::WA_NoSystemBackground, true);
    // The widget paints no background, so only the capsule covers the list beneath.
    setAttribute(Qt::WA_TranslucentBackground, true);
    connect(&source, &QScrollBar::rangeChanged, this, &ClipListScrollBar::sourceChanged);
    connect(&source, &QScrollBar::valueChanged, this, &ClipListScrollBar::sourceChanged);
    // Sets the first visibility before any signal arrives.
    sourceChanged();
}

ClipListScrollBar* ClipListScrollBar::attach(QAbstractScrollArea* area)
{
    if (!area) {
        return nullptr;
    }
    // The classic bar stays the scroll model; only its look goes.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* bar = new ClipListScrollBar(*area->verticalScrollBar(), area);
    bar->m_area = area;
    area->installEventFilter(bar);
    // Places the bar at once rather than waiting for the area's first resize.
    bar->followArea();
    return bar;
}

bool ClipListScrollBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        followArea();
    }
    // The event always passes on; the filter only watches.
    return QWidget::eventFilter(watched, event);
}

void ClipListScrollBar::followArea()
{
    if (!m_area) {
        return;
    }
    // Beside the viewport's right edge, inside the view's frame and clear of rounded corners.
    constexpr int clearance = 4;
    const QRect inner = m_area->contentsRect();
    // For example, a contents rect with right edge 199, top 0 and height 300 gives x 192, y 4,
    // width 8, height 292.
    setGeometry(inner.right() + 1 - barWidth, inner.top() + clearance, barWidth,
        std::max(0, inner.height() - 2 * clearance));
    raise();
}

void ClipListScrollBar::sourceChanged()
{
    setVisible(m_source && m_source->maximum() > m_source->minimum());
    update();
}

QRect ClipListScrollBar::handleRect() const
{
    if (!m_source) {
        return {};
    }
    const int range = m_source->maximum() - m_source->minimum();
    const int track = height();
    if (range <= 0 || track <= 0) {
        return {};
    }
    const int page = std::max(1, m_source->pageStep());
    // For example, track 292, range 700 and page 300 give 292·300/1000 = 87. The lower bound is
    // min(minimumHandle, track), so the clamp stays valid when the track is shorter than 28. The
    // qint64 keeps the product from overflowing.
    const int length = std::clamp(static_cast<int>(qint64(track) * page / (range + page)),
        std::min(minimumHandle, track), track);
    // Continuing the example, a value 350 above minimum gives top (292−87)·350/700 = 102.
    const int top = static_cast<int>(
        qint64(track - length) * (m_source->value() - m_source->minimum()) / range);
    return QRect(0, top, width(), length);
}

int ClipListScrollBar::valueAt(int handleTop) const
{
    const int range = m_source->maximum() - m_source->minimum();
    const int free = height() - handleRect().height();
    if (free <= 0) {
        return m_source->minimum();
    }
    // This inverts handleRect(): handle top 102 with free 205 and range 700 gives 348, since
    // integer division rounds down.
    return m_source->minimum()
        + static_cast<int>(qint64(std::clamp(handleTop, 0, free)) * range / free);
}

void ClipListScrollBar::paintEvent(QPaintEvent*)
{
    const QRect handle = handleRect();
    if (handle.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const ThemePalette p = TechTheme::activePalette();
    const bool strong = m_hovered || m_grab >= 0;
    // A capsule, thinner while it only indicates, wider under the pointer.
    const qreal thickness = strong ? 6 : 4;
    const QRectF capsule(width() - thickness - 1, handle.top() + 1, thickness, handle.height() - 2);
    QPainterPath path;
    path.addRoundedRect(capsule, thickness / 2, thickness / 2);
    painter.fillPath(path, ThemePalette::withOpacity(p.muted, strong ? 0.75 : 0.45));
}

void ClipListScrollBar::mousePressEvent(QMouseEvent* event)
{
    if (!m_source || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QRect handle = handleRect();
    const int y = event->position().toPoint().y();
    // Only the vertical position matters, so x is fixed at 0, which always lies inside the bar.
    if (handle.contains(0, y)) {
        m_grab = y - handle.top();
        update();
    } else {
        // A press above the handle pages up and a press below pages down.
        m_source->triggerAction(
            y < handle.top() ? QScrollBar::SliderPageStepSub : QScrollBar::SliderPageStepAdd);
    }
    event->accept();
}

void ClipListScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_grab >= 0 && m_source) {
        // Subtracting the press offset keeps the handle still under the pointer while dragging.
        m_source->setValue(valueAt(event->position().toPoint().y() - m_grab));
    }
    event->accept();
}

void ClipListScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    // Any button's release ends a drag.
    m_grab = -1;
    update();
    event->accept();
}

void ClipListScrollBar::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ClipListScrollBar::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}
