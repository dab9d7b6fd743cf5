/*
 * Turns the context's input text into a new vocabulary entry and hands it to the store, which
 * decides between inserting it and reporting a duplicate. Blank input stops before the store is
 * touched. A store error becomes a storage failure.
 */
#include "Pro/Vocabulary/AddToVocabularyAction.h"

#include "Pro/Vocabulary/VocabularyStore.h"

#include <QUuid>

AddToVocabularyAction::AddToVocabularyAction(VocabularyStore& store)
    : m_store(store)
{ }

QString AddToVocabularyAction::normalize(const QString& text)
{
    // simplified() trims and collapses exactly the characters QChar::isSpace() accepts, which
    // are the Unicode White_Space set.
    return text.simplified().toLower();
}

ProActionOutcome AddToVocabularyAction::run(const ProActionContext& context) const
{
    // Absent input is read as empty text, so it ends in the empty result below.
    const QString trimmed = context.inputText.value_or(QString()).trimmed();
    // Input made only of white space normalizes to "", so nothing is stored.
    const QString normalized = normalize(trimmed);
    if (normalized.isEmpty()) {
        return ProActionResult::empty();
    }

    VocabularyItem item;
    // An upper-case UUID without braces, 36 characters, for example "3F2A...-...".
    item.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Keeps full precision in memory; the store writes it to the whole second.
    item.createdAt = QDateTime::currentDateTimeUtc();
    item.sourceText = trimmed;
    item.normalizedText = normalized;
    item.sourceApp = context.sourceAppName;
    if (context.clipboardItem) {
        item.sourceClipID = context.clipboardItem->id;
    }

    // The duplicate test and the write both happen inside the store's lock, so two adds of the
    // same word cannot both insert.
    const auto added = m_store.add(item);
    if (!added) {
        return ProActionOutcome::failure({ ProActionError::Kind::storage, added.error() });
    }

    // The result text is the trimmed copy as typed, not the lower-cased normalized form.
    ProActionResult result = ProActionResult::produced(kind(), trimmed);
    result.metadata.insert(QStringLiteral("result"),
        added.value() == VocabularyStore::AddResult::inserted ? QStringLiteral("inserted")
                                                              : QStringLiteral("duplicate"));
    return result;
}
