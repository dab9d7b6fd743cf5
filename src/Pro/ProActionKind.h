/*
 * Defines the action kinds with stable string names, a case-sensitive lookup from a name back to
 * its kind, and a hash so that kinds can key a QHash.
 */
#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

// The six kinds of action that work on a clip. Identified and stored by case name.
enum class ProActionKind {
    imageOCR,
    screenshotOCR,
    addToVocabulary,
    translateText,
    rewriteText,
    summarizeText,
};

// The lookup in proActionKindFromRawValue scans only this array, so a case left out of it can
// never be found by name.
inline constexpr std::array<ProActionKind, 6> allProActionKinds {
    ProActionKind::imageOCR,
    ProActionKind::screenshotOCR,
    ProActionKind::addToVocabulary,
    ProActionKind::translateText,
    ProActionKind::rewriteText,
    ProActionKind::summarizeText,
};

inline QString rawValue(ProActionKind kind)
{
    switch (kind) {
    case ProActionKind::imageOCR:
        return QStringLiteral("imageOCR");
    case ProActionKind::screenshotOCR:
        return QStringLiteral("screenshotOCR");
    case ProActionKind::addToVocabulary:
        return QStringLiteral("addToVocabulary");
    case ProActionKind::translateText:
        return QStringLiteral("translateText");
    case ProActionKind::rewriteText:
        return QStringLiteral("rewriteText");
    case ProActionKind::summarizeText:
        // Breaking out to the return below makes the function return on every path, and a value
        // outside the enum yields "summarizeText".
        break;
    }
    return QStringLiteral("summarizeText");
}

// The case whose name is exactly `raw` (case-sensitive).
inline std::optional<ProActionKind> proActionKindFromRawValue(const QString& raw)
{
    // A linear scan of the six names; "imageocr" finds nothing, because the comparison is
    // case-sensitive.
    for (const ProActionKind kind : allProActionKinds) {
        if (rawValue(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

inline size_t qHash(ProActionKind kind, size_t seed = 0) noexcept
{
    // Hashes the underlying int with the caller's seed.
    return qHash(static_cast<int>(kind), seed);
}
