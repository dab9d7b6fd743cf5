#include "Utils/RtfTextConverter.h"

#include <QList>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char* name;
    QByteArray rtf;
    QString text;
};

QString converted(const QByteArray& rtf)
{
    return RtfTextConverter::plainText(rtf).value_or(QStringLiteral("<none>"));
}

} // namespace

TEST(RtfTextConverter, ExtractsTheDocumentsCharacterContent)
{
    const QList<Case> cases {
        { "groups and formatting words", R"({\rtf1\ansi Hello {\b World}\b0  again\par})",
            QStringLiteral("Hello World again\n") },
        { "header tables and document info",
            R"({\rtf1\ansi{\fonttbl{\f0\fswiss Helvetica;}{\f1 Times;}}{\colortbl;\red255\green0\blue0;})"
            R"({\stylesheet{\s0 Normal;}}{\info{\title Secret}{\author Ann}}\f0 Body})",
            QStringLiteral("Body") },
        { "unicode escape with its fallback skipped", R"({\rtf1 caf\u233e})",
            QStringLiteral("café") },
        { "\\uc2 skips two hex escapes", R"({\rtf1\uc2 x\u8364\'80\'80y})", QStringLiteral("x€y") },
        { "\\uc0 skips nothing", R"({\rtf1\uc0 \u8364 a})", QStringLiteral("€a") },
        { "\\uc is scoped to its group", R"({\rtf1 {\uc0 \u8364 a}\u8364?b})",
            QStringLiteral("€a€b") },
        { "negative code units form a surrogate pair", R"({\rtf1 \u-10179?\u-8704?})",
            QStringLiteral("😀") },
        { "a lone surrogate becomes the replacement character", R"({\rtf1 \u-10179?x})",
            QStringLiteral("\uFFFDx") },
        { "hex escapes in the default code page 1252", R"({\rtf1\ansi caf\'e9 \'93q\'94 \'80})",
            QStringLiteral("café “q” €") },
        { "\\ansicpg1251", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8})", QStringLiteral("При") },
        { "\\ansicpg932 decodes two-byte characters", R"({\rtf1\ansi\ansicpg932 \'82\'a0\'82\'a2})",
            QStringLiteral("あい") },
        { "\\ansicpg65001", R"({\rtf1\ansi\ansicpg65001 caf\'c3\'a9})", QStringLiteral("café") },
        { "\\mac code page", R"({\rtf1\mac \'8e})", QStringLiteral("é") },
        { "paragraph, line and tab", R"({\rtf1 a\tab b\line c\par d\
e})",
            QStringLiteral("a\tb\nc\nd\ne") },
        { "line breaks in the source are not text", "{\\rtf1 a\nb\r\nc}", QStringLiteral("abc") },
        { "ignorable destinations", R"({\rtf1 A{\*\generator Foo;}{\*\unknowndest xyz {nested}}B})",
            QStringLiteral("AB") },
        { "picture data", R"({\rtf1 A{\pict\pngblip\picw10 89504e470d0a}B})",
            QStringLiteral("AB") },
        { "binary data holding braces", "{\\rtf1 A{\\pict\\bin4 }}{{}B}", QStringLiteral("AB") },
        { "embedded object", R"({\rtf1 A{\object\objemb{\*\objclass Paint}{\objdata 0105}}B})",
            QStringLiteral("AB") },
        { "field shows its result, not its instruction",
            R"({\rtf1 {\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt link}}})",
            QStringLiteral("link") },
        { "escaped symbols", R"({\rtf1 \{x\} \\ a\~b\_c\-d})",
            QStringLiteral("{x} \\ a\u00A0b\u2011cd") },
        { "typographic control words", R"({\rtf1 \ldblquote a\rdblquote\emdash b\bullet})",
            QStringLiteral("“a”—b•") },
        { "text after the document is ignored", R"({\rtf1 a}b)", QStringLiteral("a") },
        { "leading white space", " \r\n{\\rtf1 x}", QStringLiteral("x") },
        { "empty document", R"({\rtf1})", QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(converted(c.rtf), c.text);
    }
}

TEST(RtfTextConverter, RefusesBytesThatAreNotRtf)
{
    for (const QByteArray& bytes : { QByteArray(), QByteArray("hello"), QByteArray("{\\rtx1 a}"),
             QByteArray("<html>{\\rtf1 a}</html>") }) {
        SCOPED_TRACE(bytes.constData());
        EXPECT_FALSE(RtfTextConverter::plainText(bytes).has_value());
    }
}

TEST(RtfTextConverter, SurvivesMalformedInput)
{
    const QList<Case> cases {
        { "unterminated groups", R"({\rtf1 Hello {\b World)", QStringLiteral("Hello World") },
        { "unterminated skipped group", R"({\rtf1 a{\fonttbl{\f0 Helv)", QStringLiteral("a") },
        { "surplus closing braces", R"({\rtf1 a}}}})", QStringLiteral("a") },
        { "backslash at the end", "{\\rtf1 a\\", QStringLiteral("a") },
        { "truncated hex escape", "{\\rtf1 a\\'4", QStringLiteral("a4") },
        { "invalid hex escape", "{\\rtf1 a\\'zzb}", QStringLiteral("azzb") },
        { "truncated unicode escape", "{\\rtf1 a\\u", QStringLiteral("a") },
        { "huge \\binN", R"({\rtf1 a\bin999999999999999999999 xyz})", QStringLiteral("a") },
        { "negative \\binN", R"({\rtf1 a\bin-5 b})", QStringLiteral("ab") },
        { "huge \\ucN ends at the group's end", R"({\rtf1 {\uc999999999999 \u65 abc}d})",
            QStringLiteral("Ad") },
        { "code unit out of range", R"({\rtf1 \u99999999999999999999 a})",
            QStringLiteral("\uFFFD") },
        { "unknown code page keeps the previous one", R"({\rtf1\ansicpg77777 \'e9})",
            QStringLiteral("é") },
        { "NUL bytes", QByteArray("{\\rtf1 a\0b}", 11), QStringLiteral("ab") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(converted(c.rtf), c.text);
    }
}

TEST(RtfTextConverter, DeepNestingNeitherCrashesNorLosesText)
{
    constexpr int depth = 1'000'000;
    const QByteArray balanced
        = "{\\rtf1 " + QByteArray(depth, '{') + "x" + QByteArray(depth, '}') + "}";
    EXPECT_EQ(converted(balanced), QStringLiteral("x"));

    const QByteArray unbalanced = "{\\rtf1 a" + QByteArray(depth, '{') + "b";
    EXPECT_EQ(converted(unbalanced), QStringLiteral("ab"));

    // Groups nested beyond what the reader tracks still end where their braces say.
    const QByteArray deepSkip = "{\\rtf1 a{\\fonttbl" + QByteArray(depth, '{') + "hidden"
        + QByteArray(depth, '}') + "}b}";
    EXPECT_EQ(converted(deepSkip), QStringLiteral("ab"));
}

TEST(RtfTextConverter, ArbitraryBytesAfterTheHeaderAreReadSafely)
{
    QRandomGenerator random(20261215);
    const QByteArray alphabet = "{}\\'*0123456789abfinpqrtuc- \r\n\x80\xff";
    for (int round = 0; round < 300; ++round) {
        QByteArray rtf = "{\\rtf1 ";
        const int length = random.bounded(1, 4096);
        for (int i = 0; i < length; ++i) {
            rtf.append(random.bounded(4) == 0 ? char(random.bounded(256))
                                              : alphabet.at(random.bounded(alphabet.size())));
        }
        const auto text = RtfTextConverter::plainText(rtf);
        ASSERT_TRUE(text.has_value());
        EXPECT_LE(text->size(), rtf.size());
    }
}
