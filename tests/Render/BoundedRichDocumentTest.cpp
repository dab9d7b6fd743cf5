/*
 * Tests encoding and decoding of BoundedRichDocument, a flat rich-text document whose parts refer
 * to each other by index. Blocks hold runs, frames list items that are either blocks or tables,
 * table cells point at frames, blocks point at lists, and runs point at pictures. One test decodes
 * an encoded sample and builds a QTextDocument from it with RichTextDocument::build, checking the
 * heading, list, italics, colour, spanned cell and picture resource. The other breaks one rule at
 * a time in a fresh sample, and also cuts the bytes or extends them, expecting the decode to
 * refuse each one.
 */
#include "Render/BoundedRichDocument.h"

#include "Render/RichTextDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using Doc = BoundedRichDocument;

// A text run with the given flags and every other field at its default.
Doc::Run run(const QString& text, quint16 flags = 0)
{
    Doc::Run r;
    r.text = text;
    r.flags = flags;
    return r;
}

// A heading, a list item, a 2x2 table with a wide second row, and a picture.
Doc sample()
{
    // Blocks end up as 0 the heading, 1 the list item, 2–4 the cells "a", "b" and "wide", and 5
    // the picture. Each cell gets a frame of its own holding its one block.
    Doc doc;
    Doc::Block heading;
    heading.headingLevel = 1;
    heading.runs = { run(QStringLiteral("Title"), Doc::bold) };
    doc.blocks << heading;
    doc.lists << Doc::List { Doc::ListStyle::decimal, 1 };
    Doc::Block item;
    item.list = 0;
    item.runs = { run(QStringLiteral("first "), Doc::italic), run(QStringLiteral("item")) };
    doc.blocks << item;
    Doc::Table table;
    table.rows = 2;
    table.columns = 2;
    table.border = 1;
    // Row 1 has a single cell spanning both columns, so the 2x2 grid is exactly covered.
    for (const auto& [row, column, span, text] :
        { std::tuple { 0, 0, 1, "a" }, { 0, 1, 1, "b" }, { 1, 0, 2, "wide" } }) {
        Doc::Block block;
        block.runs = { run(QString::fromLatin1(text)) };
        doc.blocks << block;
        // The cell's frame index is taken just after the append, so each cell points at the frame
        // made for it.
        doc.frames << Doc::Frame { { Doc::Item { false, qint32(doc.blocks.size() - 1) } } };
        Doc::Cell cell;
        cell.row = quint16(row);
        cell.column = quint16(column);
        cell.columnSpan = quint16(span);
        cell.frame = qint32(doc.frames.size() - 1);
        table.cells << cell;
    }
    doc.tables << table;
    Doc::Picture picture;
    // A 4x2 image shown at twice its size, 8x4.
    picture.image = QImage(4, 2, QImage::Format_ARGB32);
    picture.image.fill(Qt::red);
    picture.shownWidth = 8;
    picture.shownHeight = 4;
    doc.pictures << picture;
    Doc::Block withPicture;
    Doc::Run pictureRun;
    pictureRun.picture = 0;
    withPicture.runs = { pictureRun };
    doc.blocks << withPicture;
    // The top-level frame gets its order last, once every block index is known: heading, list
    // item, table 0 and the picture block.
    doc.frames[0].items = { { false, 0 }, { false, 1 }, { true, 0 }, { false, 5 } };
    return doc;
}

} // namespace

TEST(BoundedRichDocument, ARoundTripBuildsTheSameStructure)
{
    // The table's cells come out as "a\tb" and "wide" on separate rows, and the picture adds no
    // text.
    const auto decoded = Doc::decode(sample().encode());
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(decoded.value().plainText(), QStringLiteral("Title\nfirst item\na\tb\nwide\n"));

    // The given colour becomes the foreground of runs such as "item" that carry no colour of their
    // own.
    const auto document = RichTextDocument::build(decoded.value(), QColor(10, 20, 30));
    EXPECT_EQ(document->begin().blockFormat().headingLevel(), 1);
    const QTextCursor item = document->find(QStringLiteral("item"));
    ASSERT_FALSE(item.isNull());
    ASSERT_TRUE(item.block().textList());
    EXPECT_EQ(item.block().textList()->format().style(), QTextListFormat::ListDecimal);
    EXPECT_TRUE(document->find(QStringLiteral("first")).charFormat().fontItalic());
    EXPECT_EQ(item.charFormat().foreground().color(), QColor(10, 20, 30));
    const QTextCursor wide = document->find(QStringLiteral("wide"));
    QTextTable* table = wide.currentTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->cellAt(wide).columnSpan(), 2);
    // The picture is registered as an image resource named after its index, rich-picture:0.
    EXPECT_FALSE(
        document->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("rich-picture:0")))
            .isNull());
}

// Every count, size, index and span the renderer sends is checked: a document that breaks any
// of them, or is cut anywhere, is refused whole.
TEST(BoundedRichDocument, RefusesEveryMalformedDocument)
{
    const struct
    {
        const char* what;
        std::function<void(Doc&)> breakIt;
    } cases[] = {
        { "cells that overlap", [](Doc& d) { d.tables[0].cells[2].column = 1; } },
        { "a span past the table", [](Doc& d) { d.tables[0].cells[2].rowSpan = 2; } },
        { "a span of zero", [](Doc& d) { d.tables[0].cells[0].columnSpan = 0; } },
        { "a table wider than the cap", [](Doc& d) { d.tables[0].columns = 65; } },
        { "more grid cells than the cap",
            [](Doc& d) {
                // The table is made 40 × 60, which is 2400 grid cells.
                d.tables[0].rows = 40;
                d.tables[0].columns = 60;
            } },
        { "a cell holding the top level", [](Doc& d) { d.tables[0].cells[0].frame = 0; } },
        { "a block held twice", [](Doc& d) { d.frames[0].items[1].index = 0; } },
        { "a block nothing holds", [](Doc& d) { d.blocks << Doc::Block(); } },
        { "an index out of range", [](Doc& d) { d.frames[0].items[0].index = 99; } },
        { "a list out of range", [](Doc& d) { d.blocks[1].list = 3; } },
        { "a list too deep", [](Doc& d) { d.lists[0].depth = Doc::kMaxListDepth + 1; } },
        { "a quote too deep", [](Doc& d) { d.blocks[0].quoteDepth = Doc::kMaxQuoteDepth + 1; } },
        { "a margin that is not a number", [](Doc& d) { d.blocks[0].leftMargin = std::nanf(""); } },
        { "a huge margin", [](Doc& d) { d.blocks[0].topMargin = 1e9f; } },
        { "a font size past the cap", [](Doc& d) { d.blocks[0].runs[0].pixelSize = 60000; } },
        { "unknown run flags", [](Doc& d) { d.blocks[0].runs[0].flags = 0x8000; } },
        { "a family out of range", [](Doc& d) { d.blocks[0].runs[0].family = 2; } },
        { "a picture run with text",
            [](Doc& d) { d.blocks[5].runs[0].text = QStringLiteral("x"); } },
        { "a picture larger than the cap",
            [](Doc& d) { d.pictures[0].image = QImage(2048, 1024, QImage::Format_ARGB32); } },
        { "a picture shown at no size", [](Doc& d) { d.pictures[0].shownWidth = 0; } },
        { "text past the cap",
            [](Doc& d) { d.blocks[0].runs[0].text = QString(Doc::kMaxCharacters + 1, u'x'); } },
        { "tables nested past the cap",
            [](Doc& d) {
                // Each table's only cell holds the next table; the last one holds a block.
                const qint32 first = qint32(d.tables.size());
                // Builds kMaxTableDepth + 1 one-by-one tables, each with a new frame for its only
                // cell.
                for (int level = 0; level <= Doc::kMaxTableDepth; ++level) {
                    Doc::Table table;
                    table.rows = table.columns = 1;
                    Doc::Cell cell;
                    cell.frame = qint32(d.frames.size());
                    d.frames << Doc::Frame();
                    table.cells << cell;
                    d.tables << table;
                }
                // Chains the tables: each one's cell holds the next table, and the innermost holds
                // a new empty block, so no block is left unheld.
                for (qint32 t = first; t + 1 < d.tables.size(); ++t)
                    d.frames[d.tables[t].cells[0].frame].items << Doc::Item { true, t + 1 };
                d.blocks << Doc::Block();
                d.frames[d.tables.last().cells[0].frame].items
                    << Doc::Item { false, qint32(d.blocks.size() - 1) };
                // Hangs the chain from the top level, so nesting goes one table past the cap.
                d.frames[0].items << Doc::Item { true, first };
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case breaks a fresh sample, so exactly one rule is broken at a time.
        Doc doc = sample();
        c.breakIt(doc);
        EXPECT_FALSE(Doc::decode(doc.encode()));
    }

    const QByteArray good = sample().encode();
    // Every proper prefix of the bytes, from empty up to one byte short, is refused.
    for (qsizetype length = 0; length < good.size(); ++length)
        ASSERT_FALSE(Doc::decode(QByteArrayView(good).first(length))) << length;
    EXPECT_FALSE(Doc::decode(good + "x")) << "bytes after the document";
    QByteArray counts = good;
    counts[5] = char(0xFF); // the families' count, far past the cap and the bytes left
    counts[6] = char(0xFF);
    EXPECT_FALSE(Doc::decode(counts));
}
