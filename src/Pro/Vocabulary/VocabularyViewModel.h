#pragma once

#include "Pro/Vocabulary/VocabularyItem.h"

#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class VocabularyStore;

// What the vocabulary window shows: the saved words, newest first, narrowed by the search text,
// and the outcome of the last delete. The list is read from the store again on every search
// keystroke, on request, after a delete and whenever the file changes on disk (the pipeline
// adding a word while the window is open shows at once).
class VocabularyViewModel : public QObject
{
    Q_OBJECT

public:
    explicit VocabularyViewModel(VocabularyStore& store, QObject* parent = nullptr);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    const QList<VocabularyItem>& items() const { return m_items; }
    std::optional<QString> statusMessage() const { return m_statusMessage; }

    // Reads the store again and applies the search: the trimmed, lower-cased query found in the
    // normalized text, the source text or the source application (canonically equivalent forms
    // match; nothing else is folded).
    void refresh();
    // Removes every entry with the item's id and says how it went.
    void remove(const VocabularyItem& item);

    static bool matches(const VocabularyItem& item, const QString& query);

Q_SIGNALS:
    void itemsChanged();
    void statusMessageChanged();

private:
    void watch();

    VocabularyStore& m_store;
    QString m_searchText;
    QList<VocabularyItem> m_items;
    std::optional<QString> m_statusMessage;
    QFileSystemWatcher m_watcher;
};
