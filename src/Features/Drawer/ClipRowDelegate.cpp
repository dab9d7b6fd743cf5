#include "Features/Drawer/ClipRowDelegate.h"

#include "Features/Drawer/ClipListModel.h"
#include "Features/Drawer/ClipRow.h"

#include <QPainter>

ClipRowDelegate::ClipRowDelegate(ClipListModel& model, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{ }

QRect ClipRowDelegate::rowRect(const QRect& itemRect)
{
    return itemRect.adjusted(sideMargin, rowSpacing / 2, -sideMargin, -rowSpacing / 2);
}

void ClipRowDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int row = index.row();
    if (row < 0 || row >= m_model.rowCount()) {
        return;
    }
    const ClipItem& clip = m_model.clips().at(row);
    QImage thumbnail;
    bool loading = false;
    if (const auto path = ClipRow::thumbnailPath(clip)) {
        const auto image = m_model.thumbnails().thumbnail(clip.id, *path);
        loading = !image;
        thumbnail = image.value_or(QImage());
    }
    ClipRow::paint(*painter, QRectF(rowRect(option.rect)), m_model.texts(row), row + 1,
        m_model.isSelected(row), thumbnail, loading);
}

QSize ClipRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // No width of its own: the list makes every row as wide as its viewport. A width taken
    // from the options would be remembered with the uniform row size and outlast a narrowing.
    return QSize(0, ClipRow::height + rowSpacing);
}
