/*
 * Tests the RTF flattener along the path the program uses: readRtf flattens, encodes, decodes and
 * builds a QTextDocument, and returns null when the input is refused. The helpers read the
 * character format at a piece of text, the block format of its paragraph, and the decoded image of
 * each picture in order. The tests cover character and paragraph formats of a fixture, plain text
 * that matches RtfTextConverter's, refusal of non-RTF, deep and out-of-range input, linear time on
 * long rows and font tables, and which pictures are shown, at what size and under a shared pixel
 * budget.
 */
#include "Render/Child/RtfFlattener.h"

#include "Render/RichTextDocument.h"
#include "Support/HostilePictures.h"
#include "Support/PngFixtures.h"
#include "Utils/RtfTextConverter.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <gtest/gtest.h>

namespace {

// The document as the program gets it: flattened, encoded, decoded and built, in the document's
// own colours.
std::unique_ptr<QTextDocument> readRtf(const QByteArray& rtf)
{
    // Input that is not RTF is refused here. That is the null the refusal test expects.
    const auto flattened = RtfFlattener::flatten(rtf);
    if (!flattened)
        return nullptr;
    const auto decoded = BoundedRichDocument::decode(flattened->encode());
    EXPECT_TRUE(decoded) << (decoded ? std::string() : decoded.error().toStdString());
    return decoded ? RichTextDocument::build(decoded.value(), QColor()) : nullptr;
}

// The character format in force at the first occurrence of needle.
QTextCharFormat formatAt(const QTextDocument& document, const QString& needle)
{
    const QTextCursor found = document.find(needle);
    EXPECT_FALSE(found.isNull()) << needle.toStdString();
    QTextCursor cursor(found);
    // find leaves the cursor at the needle's end, and charFormat reports the character before the
    // cursor. setPosition also drops the selection, so moving to start + 1 reads the needle's
    // first character.
    cursor.setPosition(found.selectionStart() + 1);
    return cursor.charFormat();
}

QTextBlockFormat blockAt(const QTextDocument& document, const QString& needle)
{
    // If the needle is absent, the cursor is null and the format comes back default, so the
    // alignment checks fail rather than crash.
    return document.find(needle).block().blockFormat();
}

const QByteArray fixture
    = R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Helvetica;}{\f1\froman Times New Roman;}})"
      R"({\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
      R"(\pard\qc\sb200\sa100 {\b Bold} plain {\i Italic} {\ul Under} {\strike Gone}\par)"
      R"(\pard\qr\li400\ri200\fi-100 {\cf1 Red}{\cf2\fs40 BigBlue} {\f1 Serif} caf\u233e\line next\par)"
      R"(\pard\qj tail})";

// The pictures of a document in order, as the images its resources hold.
QList<QImage> pictures(const QTextDocument& document)
{
    QList<QImage> found;
    // Walks every fragment of every block. An image format's name is the URL of its resource,
    // which is looked up as an image.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                found << document
                             .resource(
                                 QTextDocument::ImageResource, QUrl(format.toImageFormat().name()))
                             .value<QImage>();
        }
    }
    return found;
}

} // namespace

TEST(RtfFlattener, KeepsCharacterFormatsOfTheFixture)
{
    const auto document = readRtf(fixture);
    ASSERT_TRUE(document);

    const QTextCharFormat bold = formatAt(*document, QStringLiteral("Bold"));
    EXPECT_EQ(bold.fontWeight(), QFont::Bold);
    EXPECT_FALSE(bold.fontItalic());
    EXPECT_EQ(bold.fontFamilies().toStringList(), QStringList { QStringLiteral("Helvetica") });

    const QTextCharFormat plain = formatAt(*document, QStringLiteral("plain"));
    EXPECT_EQ(plain.fontWeight(), QFont::Normal) << "a group's formatting ends with the group";
    // 12 comes from the default \fs24 at half a point per unit.
    EXPECT_EQ(plain.property(QTextFormat::FontPixelSize).toInt(), 12) << "\\fs24 by default";

    EXPECT_TRUE(formatAt(*document, QStringLiteral("Italic")).fontItalic());
    EXPECT_TRUE(formatAt(*document, QStringLiteral("Under")).fontUnderline());
    EXPECT_TRUE(formatAt(*document, QStringLiteral("Gone")).fontStrikeOut());

    EXPECT_EQ(formatAt(*document, QStringLiteral("Red")).foreground().color(), QColor(255, 0, 0));
    const QTextCharFormat big = formatAt(*document, QStringLiteral("BigBlue"));
    EXPECT_EQ(big.foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(big.property(QTextFormat::FontPixelSize).toInt(), 20);
    EXPECT_EQ(formatAt(*document, QStringLiteral("Serif")).fontFamilies().toStringList(),
        QStringList { QStringLiteral("Times New Roman") });
    EXPECT_FALSE(
        formatAt(*document, QStringLiteral("plain")).hasProperty(QTextFormat::ForegroundBrush))
        << "colour 0 is the automatic colour";

    EXPECT_TRUE(document->toPlainText().contains(QStringLiteral("café")));
    // Raw text is used because toPlainText turns U+2028 into a newline.
    EXPECT_EQ(document->toRawText().count(QChar::LineSeparator), 1)
        << "\\line breaks the line only";
}

TEST(RtfFlattener, KeepsParagraphFormats)
{
    const auto document = readRtf(fixture);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->blockCount(), 3);

    const QTextBlockFormat first = blockAt(*document, QStringLiteral("Bold"));
    EXPECT_EQ(first.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // 200 twips divided by 20 gives 10. Likewise \sa100 gives 5, \li400 gives 20, \ri200 gives 10
    // and \fi-100 gives -5.
    EXPECT_DOUBLE_EQ(first.topMargin(), 10.0);
    EXPECT_DOUBLE_EQ(first.bottomMargin(), 5.0);

    const QTextBlockFormat second = blockAt(*document, QStringLiteral("Red"));
    EXPECT_EQ(second.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_DOUBLE_EQ(second.leftMargin(), 20.0);
    EXPECT_DOUBLE_EQ(second.rightMargin(), 10.0);
    EXPECT_DOUBLE_EQ(second.textIndent(), -5.0);

    EXPECT_EQ(blockAt(*document, QStringLiteral("tail")).alignment() & Qt::AlignHorizontal_Mask,
        Qt::AlignJustify);
}

TEST(RtfFlattener, ReadsTheSameTextAsTheConverter)
{
    // The samples cover the fixture; tabs, an ignorable destination, a \bin picture and empty
    // paragraphs; and a code-page document with hex escapes and a field whose result text is
    // shown.
    for (const QByteArray& rtf :
        { fixture, QByteArray(R"({\rtf1 a\tab b{\*\generator X;}{\pict\bin3 {}}c\par\par d})"),
            QByteArray(
                R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8 {\field{\*\fldinst X}{\fldrslt link}}})") }) {
        const auto document = readRtf(rtf);
        ASSERT_TRUE(document);
        QString text = document->toPlainText();
        // The converter ends lines with newlines, so line separators are mapped to match before
        // comparing.
        text.replace(QChar::LineSeparator, u'\n');
        EXPECT_EQ(text, *RtfTextConverter::plainText(rtf));
    }
}

TEST(RtfFlattener, RefusesWhatIsNotRtfAndSurvivesHostileInput)
{
    EXPECT_FALSE(readRtf("plain text"));
    EXPECT_FALSE(readRtf(QByteArray()));

    // 100,000 unclosed groups. The text inside still comes through.
    const QByteArray deep = "{\\rtf1 " + QByteArray(100000, '{') + "x";
    const auto nested = readRtf(deep);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->toPlainText(), QStringLiteral("x"));

    // Values far out of range and a colour index beyond the table must not stop the text being
    // read.
    const auto huge = readRtf(R"({\rtf1\fs999999999\li-999999999 \cf99 x})");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->toPlainText(), QStringLiteral("x"));
}

// 25,000 cells in one table row: the reader used to take 13 s for it, building the row a cell at
// a time; the bound is generous beside the few tens of milliseconds it takes now.
TEST(RtfFlattener, ALongTableRowIsReadInLinearTime)
{
    // A row definition with 25,000 \cellx boundaries, followed by 25,000 cell contents each ended
    // by \cell.
    QByteArray rtf = "{\\rtf1\\ansi\\trowd";
    for (int i = 0; i < 25'000; ++i)
        rtf += "\\cellx" + QByteArray::number(i) + " ";
    for (int i = 0; i < 25'000; ++i)
        rtf += "c" + QByteArray::number(i) + "\\cell ";
    rtf += "\\row}";
    QElapsedTimer clock;
    clock.start();
    const auto document = readRtf(rtf);
    // 3000 ms leaves a wide margin over the current time.
    EXPECT_LE(clock.elapsed(), 3000);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->toPlainText().startsWith(QStringLiteral("c0\tc1\tc2\t")));
}

TEST(RtfFlattener, ShowsPngAndJpegPicturesWithinTheLimitsAndSkipsTheRest)
{
    // Builds a \pict group from its control words and the picture bytes in hex.
    const auto pict = [](const QByteArray& header, const QByteArray& bytes) {
        return "{\\pict" + header + " " + bytes.toHex() + "}";
    };
    const QByteArray png = pngfixtures::solidPng(QSize(40, 20), Qt::blue);
    const QByteArray jpeg
        = pngfixtures::encoded(pngfixtures::solid(QSize(30, 30), Qt::green), "JPEG");
    const struct
    {
        const char* what;
        QByteArray body;
        QList<QSize> pictures;
    } cases[] = {
        { "a PNG", pict("\\pngblip\\picw40\\pich20", png), { QSize(40, 20) } },
        { "a JPEG", pict("\\jpegblip", jpeg), { QSize(30, 30) } },
        { "a PNG as a word processor writes it, with a metafile for older readers",
            "{\\*\\shppict" + pict("{\\*\\picprop{\\sp{\\sn x}{\\sv 1}}}\\pngblip", png)
                + "}{\\nonshppict" + pict("\\wmetafile8", "0102") + "}",
            { QSize(40, 20) } },
        { "a metafile", pict("\\wmetafile8\\picw40\\pich20", png), {} },
        { "an unknown ignorable destination holding a picture",
            "{\\*\\unknowndest" + pict("\\pngblip", png) + "}", {} },
        { "a PNG declared 30000x30000", pict("\\pngblip\\picw30000\\pich30000", png), {} },
        { "a PNG whose header claims 30000x30000",
            pict("\\pngblip", hostilepictures::pngClaiming(30000, 30000)), {} },
        { "a PNG labelled as JPEG", pict("\\jpegblip", png), {} },
        { "broken data", pict("\\pngblip", "not a picture at all"), {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto document = readRtf("{\\rtf1\\ansi before " + c.body + " after}");
        ASSERT_TRUE(document);
        QList<QSize> sizes;
        for (const QImage& image : pictures(*document))
            sizes << image.size();
        EXPECT_EQ(sizes, c.pictures);
        EXPECT_TRUE(document->toPlainText().startsWith(QStringLiteral("before ")));
        // The hex picture data must never leak into the text.
        EXPECT_FALSE(document->toPlainText().contains(QStringLiteral("89504e47")))
            << "picture data read as text";
    }

    // A document that ends inside its picture: the picture is not complete, the text stays.
    const auto cut = readRtf("{\\rtf1 before {\\pict\\pngblip " + png.toHex());
    ASSERT_TRUE(cut);
    EXPECT_TRUE(pictures(*cut).isEmpty());
    EXPECT_EQ(cut->toPlainText(), QStringLiteral("before "));

    // Shown at the size the document asks for (\picwgoal in twips), never wider than the pane.
    const auto goal = readRtf("{\\rtf1 " + pict("\\pngblip\\picwgoal800\\pichgoal400", png) + "}");
    const auto wide = readRtf(
        "{\\rtf1 " + pict("\\pngblip", pngfixtures::solidPng(QSize(1000, 500), Qt::blue)) + "}");
    ASSERT_TRUE(goal && wide);
    const auto shownSize = [](const QTextDocument& document) {
        for (auto it = document.begin().begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                return QSizeF(format.toImageFormat().width(), format.toImageFormat().height());
        }
        return QSizeF();
    };
    // \picwgoal800 and \pichgoal400 twips divided by 20 give 40 by 20.
    EXPECT_EQ(shownSize(*goal), QSizeF(40, 20));
    // The 1000x500 picture is scaled down to 360 wide, keeping its 2:1 ratio, which gives 180
    // high.
    EXPECT_EQ(shownSize(*wide), QSizeF(360, 180));
    // The converter drops the picture and keeps the text around it.
    EXPECT_EQ(RtfTextConverter::plainText("{\\rtf1 a" + pict("\\pngblip", png) + "b}"),
        QStringLiteral("ab"));
}

// Pictures share one budget: of 300 pictures of 2048² (4 GB once decoded as they were kept
// before), those the budget takes are decoded at the size shown, the rest not even collected.
// A font table of 100,000 fonts reads in one pass (it took 63 s, growing faster than the table).
TEST(RtfFlattener, PicturesShareOneBudgetAndLongFontTablesReadInOnePass)
{
    // Each picture is 2048x2048, about 4.2 million pixels, and 300 are repeated.
    const QByteArray picture = "{\\pict\\pngblip\\picw2048\\pich2048 "
        + pngfixtures::solidPng(QSize(2048, 2048), Qt::darkCyan).toHex() + "}";
    QByteArray rtf = "{\\rtf1\\ansi before ";
    for (int i = 0; i < 300; ++i)
        rtf += picture;
    rtf += " after}";
    QElapsedTimer clock;
    clock.start();
    const auto pictures = RtfFlattener::flatten(rtf);
    ASSERT_TRUE(pictures);
    EXPECT_LE(clock.elapsed(), 20000);
    qint64 pixels = 0;
    for (const BoundedRichDocument::Picture& kept : pictures->pictures) {
        // A kept image may be at most twice the largest shown width.
        EXPECT_LE(kept.image.width(), 2 * RtfFlattener::kMaxShownPictureWidth);
        pixels += qint64(kept.image.width()) * kept.image.height();
    }
    EXPECT_GE(pictures->pictures.size(), 8);
    EXPECT_LE(pixels, BoundedRichDocument::kMaxTotalPicturePixels);
    EXPECT_LE(pictures->encode().size(), BoundedRichDocument::kMaxEncodedBytes);
    // Each kept picture leaves one object replacement character. Removing them leaves the spaces
    // on both sides of the pictures, hence two spaces.
    EXPECT_EQ(pictures->plainText().remove(QChar(QChar::ObjectReplacementCharacter)),
        QStringLiteral("before  after"));

    QByteArray fonts = "{\\rtf1\\ansi{\\fonttbl";
    for (int i = 0; i < 100'000; ++i)
        fonts += "{\\f" + QByteArray::number(i) + " Font" + QByteArray::number(i) + ";}";
    // After the table, \f7 selects font 7 for "seventh" and \f99999 selects the last font.
    fonts += "}{\\f7 seventh} \\f99999 last}";
    clock.restart();
    const auto families = RtfFlattener::flatten(fonts);
    ASSERT_TRUE(families);
    EXPECT_LE(clock.elapsed(), 10000);
    // The family list is capped at kMaxFamilies however many fonts the table declares.
    EXPECT_LE(families->families.size(), BoundedRichDocument::kMaxFamilies);
    EXPECT_EQ(families->plainText(), QStringLiteral("seventh last"));
    const auto built = readRtf(fonts);
    ASSERT_TRUE(built);
    // Font 7 still resolves to its own name after capping.
    EXPECT_EQ(built->find(QStringLiteral("seventh")).charFormat().fontFamilies().toStringList(),
        QStringList { QStringLiteral("Font7") });
}
