#pragma once

#include <QAbstractListModel>

class VocabularyViewModel;

// The saved words of the view model as list rows, so thousands of them cost only what is on
// screen. Rebuilt whenever the view model's list changes.
class VocabularyListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        SourceTextRole = Qt::UserRole + 1,
        NormalizedTextRole,
        SourceAppRole,
        // The creation time as the shared short date and time of the user's locale.
        DateRole,
        IdRole,
    };

    explicit VocabularyListModel(VocabularyViewModel& viewModel, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    VocabularyViewModel& m_viewModel;
};
