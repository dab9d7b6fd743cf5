/*
 * Maps each translation language to its stored string, display name and locale tag through one row
 * table, which every function here scans in order.
 */
#include "Models/TranslationLanguage.h"

namespace {

struct LanguageRow
{
    TranslationLanguage language;
    const char* raw;
    const char* displayName;
    const char* locale; // nullptr for the automatic choice
};

constexpr LanguageRow rows[] = {
    { TranslationLanguage::autoDetect, "auto", "Auto Detect", nullptr },
    { TranslationLanguage::english, "english", "English", "en" },
    { TranslationLanguage::simplifiedChinese, "simplifiedChinese", "Simplified Chinese",
        "zh-Hans" },
    { TranslationLanguage::traditionalChinese, "traditionalChinese", "Traditional Chinese",
        "zh-Hant" },
    { TranslationLanguage::japanese, "japanese", "Japanese", "ja" },
    { TranslationLanguage::korean, "korean", "Korean", "ko" },
    { TranslationLanguage::french, "french", "French", "fr" },
    { TranslationLanguage::german, "german", "German", "de" },
    { TranslationLanguage::spanish, "spanish", "Spanish", "es" },
    { TranslationLanguage::italian, "italian", "Italian", "it" },
    { TranslationLanguage::portuguese, "portuguese", "Portuguese", "pt" },
};

const LanguageRow& rowOf(TranslationLanguage language)
{
    for (const LanguageRow& row : rows) {
        if (row.language == language) {
            return row;
        }
    }
    // Reached only for a value outside the table, such as a cast integer, which then reads as the
    // automatic row, "auto".
    return rows[0];
}

} // namespace

QString rawValue(TranslationLanguage language)
{
    // The row strings are plain ASCII, so Latin-1 decoding gives them back unchanged.
    return QString::fromLatin1(rowOf(language).raw);
}

std::optional<TranslationLanguage> translationLanguageFromRawValue(const QString& raw)
{
    for (const LanguageRow& row : rows) {
        // Exact comparison against the stored string, so "English" or "Auto" yields none.
        if (raw == QLatin1String(row.raw)) {
            return row.language;
        }
    }
    return std::nullopt;
}

QString displayName(TranslationLanguage language)
{
    return QString::fromLatin1(rowOf(language).displayName);
}

std::optional<QString> localeLanguage(TranslationLanguage language)
{
    const char* locale = rowOf(language).locale;
    // The automatic row has no tag, so autoDetect maps to none rather than to an empty string.
    if (!locale) {
        return std::nullopt;
    }
    return QString::fromLatin1(locale);
}
