#include "Models/TranslationLanguage.h"

#include "Models/TranslationLanguageResolver.h"

#include <gtest/gtest.h>

namespace {

using TranslationLanguageResolver::defaultTargetLanguage;
using TranslationLanguageResolver::targetLocaleLanguage;

TEST(TranslationLanguageTest, CasesHaveTheirStoredStringDisplayNameAndLocaleInListOrder)
{
    const struct
    {
        TranslationLanguage language;
        const char* raw;
        const char* name;
        const char* locale;
    } table[] = {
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
    ASSERT_EQ(allTranslationLanguages.size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const auto& row = table[i];
        EXPECT_EQ(allTranslationLanguages[i], row.language) << row.raw;
        EXPECT_EQ(rawValue(row.language), QString::fromLatin1(row.raw));
        EXPECT_EQ(translationLanguageFromRawValue(QString::fromLatin1(row.raw)), row.language);
        EXPECT_EQ(displayName(row.language), QString::fromLatin1(row.name));
        if (row.locale) {
            EXPECT_EQ(localeLanguage(row.language), QString::fromLatin1(row.locale));
        } else {
            EXPECT_FALSE(localeLanguage(row.language).has_value());
        }
    }
}

TEST(TranslationLanguageTest, OnlyExactStoredStringsDecode)
{
    for (const char* raw : { "English", "Auto Detect", "AUTO", "simplifiedchinese", "", "en" }) {
        EXPECT_FALSE(translationLanguageFromRawValue(QString::fromLatin1(raw)).has_value()) << raw;
    }
}

TEST(TranslationLanguageTest, TargetChoicesAreTheNamedLanguagesInOrder)
{
    ASSERT_EQ(translationTargetChoices.size(), 10u);
    for (std::size_t i = 0; i < translationTargetChoices.size(); ++i) {
        EXPECT_EQ(translationTargetChoices[i], allTranslationLanguages[i + 1]);
    }
}

TEST(TranslationLanguageTest, DefaultTargetFollowsTheFirstPreferredTag)
{
    const struct
    {
        QStringList preferred;
        TranslationLanguage expected;
    } cases[] = {
        { {}, TranslationLanguage::english },
        { { "en-US" }, TranslationLanguage::english },
        { { "C" }, TranslationLanguage::english },
        { { "ja-JP", "zh-Hans" }, TranslationLanguage::english }, // only the first tag counts
        { { "zh-Hant-TW" }, TranslationLanguage::traditionalChinese },
        { { "zh-TW" }, TranslationLanguage::traditionalChinese },
        { { "zh-HK" }, TranslationLanguage::traditionalChinese },
        { { "en-HK" }, TranslationLanguage::traditionalChinese },
        { { "ZH-HANT" }, TranslationLanguage::traditionalChinese },
        { { "zh-Hant" }, TranslationLanguage::traditionalChinese },
        { { "zh-Hans-CN", "zh-Hant" }, TranslationLanguage::simplifiedChinese },
        { { "zh" }, TranslationLanguage::simplifiedChinese },
        { { "zh-SG" }, TranslationLanguage::simplifiedChinese },
        { { "", "zh" }, TranslationLanguage::english },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(defaultTargetLanguage(c.preferred), c.expected)
            << c.preferred.join(',').toStdString();
    }
}

TEST(TranslationLanguageTest, TargetLocaleResolvesTheAutomaticChoiceOnly)
{
    EXPECT_EQ(targetLocaleLanguage(TranslationLanguage::japanese, { "zh-Hant-HK" }), "ja");
    EXPECT_EQ(targetLocaleLanguage(TranslationLanguage::japanese, {}), "ja");
    EXPECT_EQ(targetLocaleLanguage(TranslationLanguage::autoDetect, { "zh-Hant-HK" }), "zh-Hant");
    EXPECT_EQ(targetLocaleLanguage(TranslationLanguage::autoDetect, { "zh-CN" }), "zh-Hans");
    EXPECT_EQ(targetLocaleLanguage(TranslationLanguage::autoDetect, {}), "en");
    EXPECT_EQ(targetLocaleLanguage(TranslationLanguage::portuguese, { "de" }), "pt");
}

} // namespace
