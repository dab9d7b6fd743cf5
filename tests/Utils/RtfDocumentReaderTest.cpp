/*
 * Tests RtfDocumentReader::read, which turns RTF bytes into a QTextDocument. It checks character
 * formats and paragraph formats, and that the plain text matches what RtfTextConverter::plainText
 * extracts from the same bytes. It also checks that input which is not RTF is refused, and that
 * deep nesting and absurd numbers still give a document. Most checks read one shared fixture: it
 * has a font table, a colour table and three paragraphs. Two helpers find a word and return the
 * format in force there.
 */
#include "Utils/RtfDocumentReader.h"

#include "Utils/RtfTextConverter.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// The character format in force at the first occurrence of needle.
QTextCharFormat formatAt(const QTextDocument& document, const QString& needle)
{
    // Fails the calling test, but does not stop it, when the needle is absent; the cursor is still
    // used afterwards.
    const QTextCursor found = document.find(needle);
    EXPECT_FALSE(found.isNull()) << needle.toStdString();
    QTextCursor cursor(found);
    // A cursor's charFormat is the format of the character before its position. One past the
    // selection start therefore reads the needle's first character, not the one before the match.
    cursor.setPosition(found.selectionStart() + 1);
    return cursor.charFormat();
}

// Unlike formatAt, this does not check that the needle was found.
QTextBlockFormat blockAt(const QTextDocument& document, const QString& needle)
{
    return document.find(needle).block().blockFormat();
}

// \deff0 makes Helvetica the default font. Colour table entry 0 is empty, so \cf1 is red and \cf2
// is blue. The \pard groups give a centred paragraph, a right-aligned indented one, and a
// justified "tail".
const QByteArray fixture
    = R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Helvetica;}{\f1\froman Times New Roman;}})"
      R"({\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
      R"(\pard\qc\sb200\sa100 {\b Bold} plain {\i Italic} {\ul Under} {\strike Gone}\par)"
      R"(\pard\qr\li400\ri200\fi-100 {\cf1 Red}{\cf2\fs40 BigBlue} {\f1 Serif} caf\u233e\line next\par)"
      R"(\pard\qj tail})";

} // namespace

TEST(RtfDocumentReader, KeepsCharacterFormatsOfTheFixture)
{
    const auto document = RtfDocumentReader::read(fixture);
    ASSERT_TRUE(document);

    const QTextCharFormat bold = formatAt(*document, QStringLiteral("Bold"));
    EXPECT_EQ(bold.fontWeight(), QFont::Bold);
    EXPECT_FALSE(bold.fontItalic());
    EXPECT_EQ(bold.fontFamilies().toStringList(), QStringList { QStringLiteral("Helvetica") });

    const QTextCharFormat plain = formatAt(*document, QStringLiteral("plain"));
    EXPECT_EQ(plain.fontWeight(), QFont::Normal) << "a group's formatting ends with the group";
    // Font sizes are in half-points, so the default \fs24 gives 24 / 2 = 12.
    EXPECT_EQ(plain.property(QTextFormat::FontPixelSize).toInt(), 12) << "\\fs24 by default";

    EXPECT_TRUE(formatAt(*document, QStringLiteral("Italic")).fontItalic());
    EXPECT_TRUE(formatAt(*document, QStringLiteral("Under")).fontUnderline());
    EXPECT_TRUE(formatAt(*document, QStringLiteral("Gone")).fontStrikeOut());

    EXPECT_EQ(formatAt(*document, QStringLiteral("Red")).foreground().color(), QColor(255, 0, 0));
    const QTextCharFormat big = formatAt(*document, QStringLiteral("BigBlue"));
    EXPECT_EQ(big.foreground().color(), QColor(0, 0, 255));
    // \fs40 halves to 20.
    EXPECT_EQ(big.property(QTextFormat::FontPixelSize).toInt(), 20);
    EXPECT_EQ(formatAt(*document, QStringLiteral("Serif")).fontFamilies().toStringList(),
        QStringList { QStringLiteral("Times New Roman") });
    EXPECT_FALSE(
        formatAt(*document, QStringLiteral("plain")).hasProperty(QTextFormat::ForegroundBrush))
        << "colour 0 is the automatic colour";

    EXPECT_TRUE(document->toPlainText().contains(QStringLiteral("café")));
    // The raw text is counted so the U+2028 produced by the single \line is seen as is. The \par
    // breaks become block boundaries instead.
    EXPECT_EQ(document->toRawText().count(QChar::LineSeparator), 1)
        << "\\line breaks the line only";
}

TEST(RtfDocumentReader, KeepsParagraphFormats)
{
    const auto document = RtfDocumentReader::read(fixture);
    ASSERT_TRUE(document);
    // Two \par close the first two paragraphs, and "tail" opens a third block.
    EXPECT_EQ(document->blockCount(), 3);

    const QTextBlockFormat first = blockAt(*document, QStringLiteral("Bold"));
    EXPECT_EQ(first.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Spacing is in twips (20 per point): \sb200 gives 200 / 20 = 10 and \sa100 gives 5.
    EXPECT_DOUBLE_EQ(first.topMargin(), 10.0);
    EXPECT_DOUBLE_EQ(first.bottomMargin(), 5.0);

    const QTextBlockFormat second = blockAt(*document, QStringLiteral("Red"));
    EXPECT_EQ(second.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // \li400 gives 20, \ri200 gives 10 and \fi-100 gives a first-line indent of -5.
    EXPECT_DOUBLE_EQ(second.leftMargin(), 20.0);
    EXPECT_DOUBLE_EQ(second.rightMargin(), 10.0);
    EXPECT_DOUBLE_EQ(second.textIndent(), -5.0);

    EXPECT_EQ(blockAt(*document, QStringLiteral("tail")).alignment() & Qt::AlignHorizontal_Mask,
        Qt::AlignJustify);
}

TEST(RtfDocumentReader, ReadsTheSameTextAsTheConverter)
{
    // The second input mixes a tab, an ignorable destination, two \par, and \bin3 data whose three
    // bytes " {}" hold braces. The third decodes code page 1251 and keeps only a field's result.
    for (const QByteArray& rtf :
        { fixture, QByteArray(R"({\rtf1 a\tab b{\*\generator X;}{\pict\bin3 {}}c\par\par d})"),
            QByteArray(
                R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8 {\field{\*\fldinst X}{\fldrslt link}}})") }) {
        const auto document = RtfDocumentReader::read(rtf);
        ASSERT_TRUE(document);
        QString text = document->toPlainText();
        // The converter writes \n for a line break, so the document's line separators are mapped
        // to match.
        text.replace(QChar::LineSeparator, u'\n');
        EXPECT_EQ(text, *RtfTextConverter::plainText(rtf));
    }
}

TEST(RtfDocumentReader, RefusesWhatIsNotRtfAndSurvivesHostileInput)
{
    EXPECT_FALSE(RtfDocumentReader::read("plain text"));
    EXPECT_FALSE(RtfDocumentReader::read(QByteArray()));

    // 100000 groups are opened and never closed; only "x" is text.
    const QByteArray deep = "{\\rtf1 " + QByteArray(100000, '{') + "x";
    const auto nested = RtfDocumentReader::read(deep);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->toPlainText(), QStringLiteral("x"));

    // A huge font size, a huge negative indent, and colour index 99 past the end of the table must
    // still leave the text readable.
    const auto huge = RtfDocumentReader::read(R"({\rtf1\fs999999999\li-999999999 \cf99 x})");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->toPlainText(), QStringLiteral("x"));
}
