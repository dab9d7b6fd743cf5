/*
 * Tests that OfflineTextDocument::fromHtml holds a document within TextDocumentBounds. Tables
 * nested past kMaxFrameDepth become tab- and newline-separated text. The number of table cells is
 * capped, margins and indents are clamped, oversized pictures are scaled with their aspect ratio
 * kept, and text is truncated at kMaxCharacters. Helpers build nested-table HTML and measure frame
 * depth and table count recursively.
 */
#include "Utils/TextDocumentBounds.h"

#include "Utils/OfflineTextDocument.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

// Each level opens a one-cell table that begins with "x", and `innermost` goes in the deepest
// cell. nestedTables(3) therefore holds 3 x's plus the default innermost "x".
QByteArray nestedTables(int depth, const QByteArray& innermost = "x")
{
    QByteArray html = "<html><body>";
    for (int i = 0; i < depth; ++i)
        html += "<table><tr><td>x";
    html += innermost;
    for (int i = 0; i < depth; ++i)
        html += "</td></tr></table>";
    return html + "</body></html>";
}

// The root frame counts as 0 and each nested child frame adds 1, so a table inside a table gives
// 2.
int frameDepth(QTextFrame* frame)
{
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames())
        deepest = std::max(deepest, 1 + frameDepth(child));
    return deepest;
}

int tableCount(QTextFrame* frame)
{
    // qobject_cast yields null for frames that are not tables, such as the root frame.
    int count = qobject_cast<QTextTable*>(frame) ? 1 : 0;
    for (QTextFrame* child : frame->childFrames())
        count += tableCount(child);
    return count;
}

} // namespace

TEST(TextDocumentBounds, TablesBeyondTheDepthBecomeTheirTextInRowsAndCells)
{
    const auto shallow = OfflineTextDocument::fromHtml(nestedTables(3));
    EXPECT_EQ(frameDepth(shallow->rootFrame()), 3) << "tables within the depth stay tables";

    // The fourth table, 2×2, becomes its text: a line a row, its cells apart by tabs.
    const auto deep = OfflineTextDocument::fromHtml(nestedTables(
        3, "<table><tr><td>a</td><td><b>b</b></td></tr><tr><td>c</td><td>d</td></tr></table>"));
    EXPECT_EQ(frameDepth(deep->rootFrame()), TextDocumentBounds::kMaxFrameDepth);
    EXPECT_TRUE(deep->toPlainText().contains(QStringLiteral("a\tb\nc\td")))
        << deep->toPlainText().toStdString();
    // The three x's of the outer levels survive flattening.
    EXPECT_EQ(deep->toPlainText().count(QLatin1Char('x')), 3);

    const auto twenty = OfflineTextDocument::fromHtml(nestedTables(20));
    EXPECT_EQ(frameDepth(twenty->rootFrame()), TextDocumentBounds::kMaxFrameDepth);
    // Twenty levels contribute 20 x's and the innermost adds one, giving 21; no text is lost when
    // tables are flattened.
    EXPECT_EQ(twenty->toPlainText().count(QLatin1Char('x')), 21);
}

TEST(TextDocumentBounds, CellsIndentsPicturesAndLengthAreHeldToTheirLimits)
{
    QByteArray manyTables;
    // Each table has a single cell, so capping cells caps the table count here. "t2999" shows that
    // tables past the cap keep their text.
    for (int i = 0; i < 3000; ++i)
        manyTables += "<table><tr><td>t" + QByteArray::number(i) + "</td></tr></table>";
    const auto tables = OfflineTextDocument::fromHtml(manyTables);
    EXPECT_EQ(tableCount(tables->rootFrame()), TextDocumentBounds::kMaxTableCells);
    EXPECT_TRUE(tables->toPlainText().contains(QStringLiteral("t2999")));

    // 300 blockquotes and 41 nested lists push the left margins, block indents and list indents
    // far past their limits.
    const auto quotes = OfflineTextDocument::fromHtml(QByteArray("<blockquote>").repeated(300)
        + "<ul><li>" + QByteArray("<ul><li>").repeated(40) + "deep</li></ul></blockquote>");
    for (QTextBlock block = quotes->begin(); block.isValid(); block = block.next()) {
        EXPECT_LE(block.blockFormat().leftMargin(), TextDocumentBounds::kMaxMargin);
        EXPECT_LE(block.blockFormat().indent(), TextDocumentBounds::kMaxIndent);
        if (block.textList()) {
            EXPECT_LE(block.textList()->format().indent(), TextDocumentBounds::kMaxIndent);
        }
    }
    EXPECT_TRUE(quotes->toPlainText().contains(QStringLiteral("deep")));

    const auto picture
        = OfflineTextDocument::fromHtml("<p>a<img src=\"x.png\" width=100000 height=50000>b</p>");
    bool seen = false;
    // Only the first block's fragments are walked, since the picture is in the first paragraph.
    for (auto it = picture->begin().begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().isImageFormat()) {
            const QTextImageFormat format = it.fragment().charFormat().toImageFormat();
            EXPECT_DOUBLE_EQ(format.width(), TextDocumentBounds::kMaxPictureSide);
            EXPECT_DOUBLE_EQ(format.height(), TextDocumentBounds::kMaxPictureSide / 2);
            seen = true;
        }
    }
    EXPECT_TRUE(seen);

    const auto longText = OfflineTextDocument::fromHtml(
        "<p>" + QByteArray(TextDocumentBounds::kMaxCharacters + 5000, 'w') + "</p>");
    EXPECT_LE(longText->characterCount(), TextDocumentBounds::kMaxCharacters);
    // The input is 5000 characters over the limit. The result must be cut to the limit and lose no
    // more than 10 below it.
    EXPECT_GT(longText->characterCount(), TextDocumentBounds::kMaxCharacters - 10);
}
