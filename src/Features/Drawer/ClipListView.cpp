/*
 * A list view that reports left clicks and double clicks by row and never selects, edits or drags
 * on its own. It scrolls through its hidden vertical scroll bar, which stays the scroll model. A
 * spring animation writes each step into that bar, and centreOnRow either sets the bar at once or
 * starts that animation. A slim indicator widget is built on the same bar and laid over the right
 * margin on each resize.
 */
#include "Features/Drawer/ClipListView.h"

#include "Features/Drawer/ClipListScrollBar.h"
#include "Utils/TechTheme.h"

#include <QMouseEvent>
#include <QScrollBar>

ClipListView::ClipListView(QWidget* parent)
    : QListView(parent)
{
    setObjectName(QStringLiteral("ClipList"));
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The classic bar would square off the rounded frame; it stays as the scroll model only.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows start 4 pixels below the frame and end 4 pixels above it, inside the viewport margins.
    setViewportMargins(0, verticalMargin, 0, verticalMargin);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground, false);
    // Only the fill is made transparent (the drawer's background shows through); every other
    // role still follows the application's themed palette, scroll bars included.
    QPalette transparentBase;
    transparentBase.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparentBase);
    verticalScrollBar()->setSingleStep(20);
    // The indicator reads the hidden bar; its place is set in resizeEvent, not here.
    m_indicator = new ClipListScrollBar(*verticalScrollBar(), this);

    m_scroll.setDuration(TechTheme::springDurationMs);
    m_scroll.setEasingCurve(TechTheme::springEasing());
    // Each animation step moves the bar, so the view scrolls as if the bar itself were dragged.
    connect(&m_scroll, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
}

void ClipListView::centreOnRow(int row, bool animated)
{
    // With no model, or a row outside 0..rowCount-1, the call does nothing.
    if (!model() || row < 0 || row >= model()->rowCount()) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    // Row 0's height stands for every row because item sizes are uniform. For example, row 5 at 62
    // pixels in a 300-pixel viewport gives 5*62 + 31 - 150 = 191, then clamped to the bar's range.
    const int rowHeight = sizeHintForRow(0);
    const int target = std::clamp(
        row * rowHeight + rowHeight / 2 - viewport()->height() / 2, bar->minimum(), bar->maximum());
    // Stopped first so that a running animation cannot keep writing an older target over this one.
    m_scroll.stop();
    // Without animation, or while the view is hidden, the bar jumps straight to the target.
    if (!animated || !isVisible()) {
        bar->setValue(target);
        return;
    }
    if (target == bar->value()) {
        return;
    }
    m_scroll.setStartValue(bar->value());
    m_scroll.setEndValue(target);
    m_scroll.start();
}

int ClipListView::rowsToFillView() const
{
    if (!model() || model()->rowCount() == 0) {
        return 0;
    }
    // At least 1, so a zero size hint cannot divide by zero.
    const int rowHeight = std::max(1, sizeHintForRow(0));
    // The rows down to the bottom edge, plus one for a row cut by it. With the bar at 100, a
    // 300-pixel viewport and 62-pixel rows: 400 / 62 = 6, plus 1 gives 7.
    return (verticalScrollBar()->value() + viewport()->height()) / rowHeight + 1;
}

void ClipListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // In the rows' side margin, clear of the frame's rounded corners.
    constexpr int cornerClearance = 8;
    // Pinned to the right edge, barWidth wide and 8 pixels clear of the top and bottom; the height
    // is never negative.
    m_indicator->setGeometry(width() - ClipListScrollBar::barWidth, cornerClearance,
        ClipListScrollBar::barWidth, std::max(0, height() - 2 * cornerClearance));
    // Kept above the viewport sibling so that the rows never paint over it.
    m_indicator->raise();
}

void ClipListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            Q_EMIT rowClicked(index.row());
        }
    }
    // Accepted without calling the base class, so a press never moves the current index or starts
    // a selection.
    event->accept();
}

void ClipListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            Q_EMIT rowDoubleClicked(index.row());
        }
    }
    event->accept();
}

void ClipListView::mouseMoveEvent(QMouseEvent* event)
{
    // No drag selection or rubber band: the list only reports clicks.
    event->accept();
}

void ClipListView::mouseReleaseEvent(QMouseEvent* event)
{
    // Accepted without calling the base class, like the press.
    event->accept();
}
