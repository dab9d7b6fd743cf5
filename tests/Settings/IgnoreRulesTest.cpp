/*
 * Tests how the settings store parses its ignore texts. App rules match a name or an identifier
 * anywhere in it, ignoring case. The extension and OCR language texts split into lists, each with
 * its own rules for trimming, case and duplicates. Each test seeds a settled defaults store,
 * builds one store, assigns text through a setter and reads the parsed result back through a
 * getter.
 */
#include "Settings/IgnoreRules.h"

#include "Settings/SettingsStoreFixture.h"

namespace {

// Through the store, which reads, edits and writes its rules here.
using IgnoreRulesTest = SettingsStoreTest;

TEST_F(IgnoreRulesTest, IgnoreRulesMatchAnywhereIgnoringCase)
{
    seedSettled();
    const auto store = makeStore();
    struct Case
    {
        const char* name;
        QString rules;
        std::optional<QString> app;
        std::optional<QString> bundle;
        bool ignored;
    };
    // One list is shared by the first four cases. Padding, blank lines, a no-break space, a line
    // separator and a CRLF ending are all trimmed or split off, so only the two rules Safari and
    // COM.Example remain.
    const QString list = QStringLiteral("  Safari  \n\n \u00a0COM.Example\u2028\r\n\n");
    const Case cases[] = {
        { "name contains a rule", list, QStringLiteral("My SAFARI Beta"), std::nullopt, true },
        { "identifier starts with a rule", list, std::nullopt,
            QStringLiteral("com.example.editor.pro"), true },
        { "neither matches", list, QStringLiteral("Firefox"), QStringLiteral("org.mozilla"),
            false },
        { "no candidates", list, std::nullopt, std::nullopt, false },
        { "blank lines only", QStringLiteral(" \n\t\n\u2029 "), QString(), QString(), false },
        { "inner spaces are part of the rule", QStringLiteral("Visual Studio"),
            QStringLiteral("VisualStudio"), std::nullopt, false },
        { "comma is no separator", QStringLiteral("a,b"), QStringLiteral("a"), std::nullopt,
            false },
    };
    // Every case assigns its own rule text to the same store before asking, so no case inherits
    // the rules of an earlier one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->setIgnoredAppListText(c.rules);
        // Name and identifier are both optional. When both are nullopt there is nothing to match,
        // so the result is false even with rules present.
        EXPECT_EQ(store->shouldIgnore(c.app, c.bundle), c.ignored);
    }
}

TEST_F(IgnoreRulesTest, ExtensionAndLanguageListsSplitAtListSeparators)
{
    seedSettled();
    const auto store = makeStore();

    // Semicolons, commas, spaces, tabs and line separators all split. Empty pieces are dropped,
    // dots at either end are stripped and case is folded. So ..Webp.. becomes webp, while tar.gz
    // keeps its inner dot.
    store->setIgnoredFileExtensionsText(QStringLiteral("PNG;.jpg,,tar.gz HEIC\t..Webp..\u2028"));
    EXPECT_EQ(store->ignoredFileExtensions(),
        QSet<QString>({ QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("tar.gz"),
            QStringLiteral("heic"), QStringLiteral("webp") }));
    // A no-break space is trimmed at the ends but does not split.
    store->setIgnoredFileExtensionsText(QStringLiteral("\u00a0a\u00a0b.\u00a0; . ;"));
    // The lone dot and the trailing pieces leave nothing after stripping, so they add no entry.
    EXPECT_EQ(store->ignoredFileExtensions(), QSet<QString>({ QStringLiteral("a\u00a0b") }));

    // Before any assignment the languages come from the default text, split at its comma, with
    // order kept.
    EXPECT_EQ(store->proOCRLanguages(),
        QStringList({ QStringLiteral("zh-Hans"), QStringLiteral("en-US") }));
    // Unlike extensions, languages keep their case, their order and duplicates, so en-US appears
    // twice. The no-break space and CRLF are trimmed away.
    store->setProOCRLanguagesText(QStringLiteral("en-US, en-US;\u00a0zh-Hans\r\n"));
    EXPECT_EQ(store->proOCRLanguages(),
        QStringList(
            { QStringLiteral("en-US"), QStringLiteral("en-US"), QStringLiteral("zh-Hans") }));
}

} // namespace
