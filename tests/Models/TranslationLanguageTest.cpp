#include "Models/TranslationLanguage.h"

#include "Models/TranslationLanguageResolver.h"

#include <QLocale>
#include <QSet>

#include <gtest/gtest.h>

#include <vector>

namespace {

using TranslationLanguageResolver::defaultTargetLanguage;
using TranslationLanguageResolver::targetLocaleLanguage;

// Each language is saved in the settings by its stored string and shown by its name: every one
// comes back from what was saved, and no two share a string, a name or a locale.
TEST(TranslationLanguageTest, EveryLanguageComesBackFromItsStoredStringAndIsToldApart)
{
    QSet<QString> raws;
    QSet<QString> names;
    QSet<QString> locales;
    for (const TranslationLanguage language : allTranslationLanguages) {
        const QString raw = rawValue(language);
        SCOPED_TRACE(raw.toStdString());
        EXPECT_EQ(translationLanguageFromRawValue(raw), language);
        EXPECT_FALSE(displayName(language).isEmpty());
        raws << raw;
        names << displayName(language);
        // Only the automatic choice has no locale; each other one names a language Qt knows.
        const std::optional<QString> locale = localeLanguage(language);
        EXPECT_EQ(locale.has_value(), language != TranslationLanguage::autoDetect);
        if (locale) {
            EXPECT_NE(QLocale(*locale).language(), QLocale::C) << locale->toStdString();
            locales << *locale;
        }
    }
    EXPECT_EQ(raws.size(), qsizetype(std::size(allTranslationLanguages)));
    EXPECT_EQ(names.size(), qsizetype(std::size(allTranslationLanguages)));
    EXPECT_EQ(locales.size(), qsizetype(std::size(allTranslationLanguages)) - 1);
    // The pickers list the automatic choice first.
    EXPECT_EQ(allTranslationLanguages[0], TranslationLanguage::autoDetect);

    // What settings files already hold keeps reading as the same language.
    EXPECT_EQ(
        translationLanguageFromRawValue(QStringLiteral("auto")), TranslationLanguage::autoDetect);
    EXPECT_EQ(translationLanguageFromRawValue(QStringLiteral("traditionalChinese")),
        TranslationLanguage::traditionalChinese);
}

TEST(TranslationLanguageTest, OnlyExactStoredStringsDecode)
{
    for (const char* raw : { "English", "Auto Detect", "AUTO", "simplifiedchinese", "", "en" }) {
        EXPECT_FALSE(translationLanguageFromRawValue(QString::fromLatin1(raw)).has_value()) << raw;
    }
}

// A translation goes into a named language: the target picker offers each of them once, in the
// list's order, and never the automatic choice.
TEST(TranslationLanguageTest, TargetChoicesAreTheNamedLanguagesInOrder)
{
    std::vector<TranslationLanguage> named;
    for (const TranslationLanguage language : allTranslationLanguages) {
        if (language != TranslationLanguage::autoDetect)
            named.push_back(language);
    }
    EXPECT_EQ(std::vector<TranslationLanguage>(
                  translationTargetChoices.begin(), translationTargetChoices.end()),
        named);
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
