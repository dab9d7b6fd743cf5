#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One saved word or phrase of the vocabulary: a plain value.
struct VocabularyItem
{
    // Upper-case UUID text (36 characters) for entries the program makes.
    QString id;
    // Kept to the whole second in UTC once written.
    QDateTime createdAt;
    // The copied text, trimmed at both ends, otherwise as copied.
    QString sourceText;
    // The comparison form: trimmed, inner white-space runs collapsed to one space, lower case.
    // Two entries with the same normalized text are the same word.
    QString normalizedText;
    std::optional<QString> sourceApp;
    std::optional<QString> sourceClipID;

    bool operator==(const VocabularyItem&) const = default;
};
