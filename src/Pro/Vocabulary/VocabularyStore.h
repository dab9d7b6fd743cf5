#pragma once

#include "Pro/Vocabulary/VocabularyItem.h"
#include "Utils/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>

// The single owner of "vocabulary.json", used at once from the action pool (the add action)
// and from the GUI thread (the vocabulary window).
//
// Keeps no list in memory: every operation reads the whole file afresh and every change rewrites
// it whole, atomically and readable by the owner only. Each operation runs as one exclusive
// section under the store's lock, so an add's duplicate test and its write see no other
// operation in between; no caller code runs inside the section.
//
// The file: a pretty-printed JSON array, newest entry first; keys sorted, two-space indents,
// "key" : value, "/" escaped, dates as whole-second UTC internet date-times ("...T09:30:00Z").
// Reading is strict: a missing or mistyped required key, a date in any other form (fractions
// included), or a string holding half of a surrogate pair (which no UTF-8 file can hold, so
// it could not be written back as it was) makes the whole file unreadable. Such a file reads as an
// empty list; before the next write it is moved aside as "vocabulary.json.unreadable-<UTC time>",
// so nothing in it is lost. When it cannot be moved, the change fails and the file stays as it is.
class VocabularyStore
{
public:
    enum class AddResult {
        // The entry was new; the file was written.
        inserted,
        // An entry with the same normalized text exists; nothing was written.
        duplicate,
    };

    explicit VocabularyStore(QString filePath);

    VocabularyStore(const VocabularyStore&) = delete;
    VocabularyStore& operator=(const VocabularyStore&) = delete;

    const QString& filePath() const { return m_filePath; }

    // Every entry, newest first (entries of the same second keep their file order); empty when
    // the file is missing or unreadable. Never fails.
    QList<VocabularyItem> allItems() const;
    // Puts the item in front unless its normalized text is already there (canonically equivalent
    // texts count as equal). Fails with a user-facing text when the folder or the file cannot be
    // written.
    Result<AddResult, QString> add(const VocabularyItem& item);
    // Drops every entry with this id and rewrites the file, also when none matched.
    Result<void, QString> remove(const QString& id);

    // The file's bytes for a list, exactly as the store writes them.
    static QByteArray encode(const QList<VocabularyItem>& items);
    // The entries of a file's bytes in file order, or none when they do not decode strictly.
    static std::optional<QList<VocabularyItem>> decode(const QByteArray& bytes);

private:
    struct Loaded
    {
        QList<VocabularyItem> items;
        // The file exists but could not be read or decoded.
        bool unreadable = false;
    };

    Loaded load() const;
    Result<void, QString> write(const QList<VocabularyItem>& items, bool moveAsideFirst);
    Result<void, QString> moveAside();

    const QString m_filePath;
    mutable std::mutex m_mutex;
};
