#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

// The fixed list of translation languages: an automatic choice and ten named languages.
// Identified by their stored string (the case name), which is how settings keep them.
// The automatic case is stored as "auto"; `auto` itself is a C++ keyword, hence its case name.
enum class TranslationLanguage {
    autoDetect,
    english,
    simplifiedChinese,
    traditionalChinese,
    japanese,
    korean,
    french,
    german,
    spanish,
    italian,
    portuguese,
};

// Every case in list order; every list shown to the user follows it.
inline constexpr std::array<TranslationLanguage, 11> allTranslationLanguages {
    TranslationLanguage::autoDetect,
    TranslationLanguage::english,
    TranslationLanguage::simplifiedChinese,
    TranslationLanguage::traditionalChinese,
    TranslationLanguage::japanese,
    TranslationLanguage::korean,
    TranslationLanguage::french,
    TranslationLanguage::german,
    TranslationLanguage::spanish,
    TranslationLanguage::italian,
    TranslationLanguage::portuguese,
};

// Every case except the automatic one, in list order: the choices for a translation target.
inline constexpr std::array<TranslationLanguage, allTranslationLanguages.size() - 1>
    translationTargetChoices = [] {
        static_assert(allTranslationLanguages.front() == TranslationLanguage::autoDetect);
        std::array<TranslationLanguage, allTranslationLanguages.size() - 1> choices {};
        for (std::size_t i = 0; i < choices.size(); ++i)
            choices[i] = allTranslationLanguages[i + 1];
        return choices;
    }();

// The stored string: "auto", "english", "simplifiedChinese", ...
QString rawValue(TranslationLanguage language);

// The case whose stored string is exactly `raw` (case-sensitive; display names do not match).
std::optional<TranslationLanguage> translationLanguageFromRawValue(const QString& raw);

// "Auto Detect", "English", "Simplified Chinese", ...: shown in pickers and used in AI prompts.
QString displayName(TranslationLanguage language);

// The BCP-47 language tag ("en", "zh-Hans", ...); none for the automatic choice.
std::optional<QString> localeLanguage(TranslationLanguage language);

inline size_t qHash(TranslationLanguage language, size_t seed = 0) noexcept
{
    return qHash(static_cast<int>(language), seed);
}
