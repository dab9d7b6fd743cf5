/*
 * Presents the view model's current item list as a flat list model with one role per item field.
 * Every itemsChanged signal resets the whole model, so attached views re-read the row count and
 * all rows.
 */
#include "Pro/Vocabulary/VocabularyListModel.h"

#include "Pro/Vocabulary/VocabularyViewModel.h"

#include <QLocale>

VocabularyListModel::VocabularyListModel(VocabularyViewModel& viewModel, QObject* parent)
    : QAbstractListModel(parent)
    , m_viewModel(viewModel)
{
    // Resets the model instead of emitting row changes, so any change, search filtering included,
    // simply redraws the visible rows.
    connect(&viewModel, &VocabularyViewModel::itemsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int VocabularyListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_viewModel.items().size());
}

QVariant VocabularyListModel::data(const QModelIndex& index, int role) const
{
    // Guards against rows past the end, for example a stale index after the list has shrunk.
    if (!index.isValid() || index.row() >= m_viewModel.items().size()) {
        return {};
    }
    const VocabularyItem& item = m_viewModel.items().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case SourceTextRole:
        return item.sourceText;
    case NormalizedTextRole:
        return item.normalizedText;
    case SourceAppRole:
        return item.sourceApp.value_or(QString());
    case DateRole:
        // Uses the default locale at the moment of the call, so the text follows a locale change
        // on the next repaint.
        return QLocale().toString(item.createdAt.toLocalTime(), QLocale::ShortFormat);
    case IdRole:
        return item.id;
    default:
        return {};
    }
}
