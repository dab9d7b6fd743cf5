#pragma once

#include <QStyledItemDelegate>

// One saved word: the copied text over its normalized form, the source application and date
// as tags, and a trash button at the top right that asks for the row to be deleted.
class VocabularyRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int rowHeight = 96;
    static constexpr int spacing = 8;
    // Where the trash button sits in a row's rectangle.
    static QRect deleteButtonRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

Q_SIGNALS:
    void deleteRequested(int row);
};
