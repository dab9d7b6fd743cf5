#pragma once

#include <QStyledItemDelegate>

class ClipListModel;

// Paints each row of the drawer's list as a ClipRow, 8 pixels apart.
class ClipRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int rowSpacing = 8;
    static constexpr int sideMargin = 8;

    explicit ClipRowDelegate(ClipListModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the row itself lies inside its item rectangle.
    static QRect rowRect(const QRect& itemRect);

private:
    ClipListModel& m_model;
};
