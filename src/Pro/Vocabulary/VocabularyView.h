#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class SettingsStore;
class SettingsText;
class VocabularyListModel;
class VocabularyViewModel;

// The vocabulary window's content: "VOCABULARY" with the number of words shown and Refresh, the
// search field, the last delete's outcome, and the list of words (or the empty state).
class VocabularyView : public QWidget
{
    Q_OBJECT

public:
    VocabularyView(
        VocabularyViewModel& viewModel, SettingsStore& settings, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    SettingsText* countText() const { return m_count; }
    QWidget* statusCard() const { return m_statusCard; }
    SettingsText* statusText() const { return m_status; }
    QListView* list() const { return m_list; }
    QWidget* emptyState() const { return m_empty; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    VocabularyViewModel& m_viewModel;
    SettingsStore& m_settings;
    VocabularyListModel* m_model;
    SettingsText* m_count;
    QPushButton* m_refresh;
    QLineEdit* m_search;
    QWidget* m_statusCard;
    SettingsText* m_status;
    QListView* m_list;
    QWidget* m_empty;
};
