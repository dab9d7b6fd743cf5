/*
 * Turns a flattened rich document into a QTextDocument, writing it with one cursor.
 * DocumentBuild's constructor registers every picture as an image resource named by its index.
 * frame() then writes a frame's items in order, blocks through block() and charFormat(), and
 * tables through table(). table() calls frame() again for each cell, so tables nest. Lists are
 * tracked by their flattened index across the whole build, and build() makes frame 0 the top of
 * the document.
 */
#include "Render/RichTextDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <vector>

namespace {

using Doc = BoundedRichDocument;

// Values outside the four cases fall back to left alignment.
Qt::Alignment qtAlignment(Doc::Alignment alignment)
{
    switch (alignment) {
    case Doc::Alignment::left:
        return Qt::AlignLeft;
    case Doc::Alignment::centre:
        return Qt::AlignHCenter;
    case Doc::Alignment::right:
        return Qt::AlignRight;
    case Doc::Alignment::justify:
        return Qt::AlignJustify;
    }
    return Qt::AlignLeft;
}

// Likewise, a style outside the listed cases falls back to a disc.
QTextListFormat::Style qtListStyle(Doc::ListStyle style)
{
    switch (style) {
    case Doc::ListStyle::disc:
        return QTextListFormat::ListDisc;
    case Doc::ListStyle::circle:
        return QTextListFormat::ListCircle;
    case Doc::ListStyle::square:
        return QTextListFormat::ListSquare;
    case Doc::ListStyle::decimal:
        return QTextListFormat::ListDecimal;
    case Doc::ListStyle::lowerAlpha:
        return QTextListFormat::ListLowerAlpha;
    case Doc::ListStyle::upperAlpha:
        return QTextListFormat::ListUpperAlpha;
    case Doc::ListStyle::lowerRoman:
        return QTextListFormat::ListLowerRoman;
    case Doc::ListStyle::upperRoman:
        return QTextListFormat::ListUpperRoman;
    }
    return QTextListFormat::ListDisc;
}

// The margin a quote level adds on the left; the first level adds as much on the right.
constexpr double kQuoteIndent = 40.0;

class DocumentBuild
{
public:
    // m_lists starts with one null entry per flattened list, and each entry is filled when that
    // list's first block appears. Pictures are added to target under rich-picture:<index>, the
    // same name block() gives each image run, so a run refers to its picture by index alone.
    DocumentBuild(const Doc& doc, QTextDocument& target, const QColor& colour)
        : m_doc(doc)
        , m_colour(colour)
        , m_lists(size_t(doc.lists.size()), nullptr)
    {
        for (int i = 0; i < doc.pictures.size(); ++i)
            target.addResource(
                QTextDocument::ImageResource, pictureName(i), doc.pictures.at(i).image);
    }

    // Writes the items of frame index at cursor and leaves cursor after the last of them; each
    // item's index points into tables or into blocks, as its table flag says.
    void frame(QTextCursor& cursor, qint32 index)
    {
        bool first = true;
        for (const Doc::Item& item : m_doc.frames.at(index).items) {
            if (item.table) {
                table(cursor, m_doc.tables.at(item.index));
                // The cursor is in the empty block the table leaves after itself.
                first = true;
                continue;
            }
            // A frame starts with an empty block of its own, which the first block fills.
            // A new block takes no character format from the one before (list markers are
            // drawn in it).
            if (!first)
                cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
            first = false;
            block(cursor, m_doc.blocks.at(item.index));
        }
    }

private:
    static QUrl pictureName(int index)
    {
        return QUrl(QStringLiteral("rich-picture:%1").arg(index));
    }

    // Sets the format of the block the cursor is in, joins that block to its list, then appends
    // the block's runs.
    void block(QTextCursor& cursor, const Doc::Block& b)
    {
        QTextBlockFormat format;
        format.setAlignment(qtAlignment(b.alignment));
        format.setTopMargin(b.topMargin);
        format.setBottomMargin(b.bottomMargin);
        // Each quote level adds kQuoteIndent on the left, but the right side gets it once at any
        // depth: leftMargin 10 and rightMargin 0 at depth 2 give 90 and 40.
        format.setLeftMargin(b.leftMargin + kQuoteIndent * b.quoteDepth);
        format.setRightMargin(b.rightMargin + (b.quoteDepth > 0 ? kQuoteIndent : 0));
        format.setTextIndent(b.textIndent);
        if (b.headingLevel > 0)
            format.setHeadingLevel(b.headingLevel);
        if (b.preformatted)
            format.setNonBreakableLines(true);
        // A rule is drawn as a horizontal line across the block's full width.
        if (b.rule)
            format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                QTextLength(QTextLength::PercentageLength, 100));
        // The block's character format stays: a cell's first one holds the cell's spans.
        cursor.setBlockFormat(format);
        // The first block with a given list index creates the list, with that list's style and its
        // depth as the indent. Later blocks with the same index are added to it, even from another
        // frame or a table cell, because m_lists lasts for the whole build.
        if (b.list >= 0) {
            QTextList*& list = m_lists[size_t(b.list)];
            if (list) {
                list->add(cursor.block());
            } else {
                QTextListFormat listFormat;
                listFormat.setStyle(qtListStyle(m_doc.lists.at(b.list).style));
                listFormat.setIndent(m_doc.lists.at(b.list).depth);
                list = cursor.createList(listFormat);
            }
        }
        for (const Doc::Run& run : b.runs) {
            // A picture run becomes an image named like its resource and shown at the flattened
            // size rather than the image's own.
            if (run.picture >= 0) {
                const Doc::Picture& picture = m_doc.pictures.at(run.picture);
                QTextImageFormat image;
                image.setName(pictureName(run.picture).toString());
                image.setWidth(picture.shownWidth);
                image.setHeight(picture.shownHeight);
                cursor.insertImage(image);
            } else {
                cursor.insertText(run.text, charFormat(run));
            }
        }
    }

    // Subscript wins when both vertical flags are set. A family index overrides the monospace
    // flag, which otherwise asks for Courier New, then courier, at fixed pitch. A valid colour
    // given to build() paints every run and hides the runs' own colours.
    QTextCharFormat charFormat(const Doc::Run& run) const
    {
        QTextCharFormat format;
        if (run.flags & Doc::bold)
            format.setFontWeight(QFont::Bold);
        if (run.flags & Doc::italic)
            format.setFontItalic(true);
        if (run.flags & Doc::underline)
            format.setFontUnderline(true);
        if (run.flags & Doc::strike)
            format.setFontStrikeOut(true);
        if (run.flags & Doc::subscript)
            format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        else if (run.flags & Doc::superscript)
            format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        if (run.family >= 0) {
            format.setFontFamilies(QStringList { m_doc.families.at(run.family) });
        } else if (run.flags & Doc::monospace) {
            format.setFontFamilies(
                QStringList { QStringLiteral("Courier New"), QStringLiteral("courier") });
            format.setFontFixedPitch(true);
        }
        // A pixel size of zero or less, or an adjustment of zero, leaves that property unset.
        if (run.pixelSize > 0)
            format.setProperty(QTextFormat::FontPixelSize, int(run.pixelSize));
        if (run.sizeAdjustment != 0)
            format.setProperty(QTextFormat::FontSizeAdjustment, int(run.sizeAdjustment));
        if (run.link >= 0) {
            format.setAnchor(true);
            format.setAnchorHref(m_doc.links.at(run.link));
        }
        if (m_colour.isValid())
            format.setForeground(m_colour);
        else if (run.hasColour)
            format.setForeground(QColor::fromRgba(run.colour));
        return format;
    }

    // A positive border is drawn solid, and zero or less draws none. Spans are merged before any
    // cell is filled. Each cell then gets its own cursor at its first position, and frame() fills
    // it with the cell's frame.
    void table(QTextCursor& cursor, const Doc::Table& t)
    {
        QTextTableFormat format;
        format.setBorder(t.border);
        format.setBorderStyle(t.border > 0 ? QTextFrameFormat::BorderStyle_Solid
                                           : QTextFrameFormat::BorderStyle_None);
        format.setCellPadding(t.padding);
        format.setCellSpacing(t.spacing);
        format.setAlignment(Qt::AlignLeft);
        QTextTable* table = cursor.insertTable(t.rows, t.columns, format);
        for (const Doc::Cell& cell : t.cells) {
            if (cell.rowSpan > 1 || cell.columnSpan > 1)
                table->mergeCells(cell.row, cell.column, cell.rowSpan, cell.columnSpan);
        }
        for (const Doc::Cell& cell : t.cells) {
            QTextCursor inside = table->cellAt(cell.row, cell.column).firstCursorPosition();
            frame(inside, cell.frame);
        }
        // After the table, the text goes on below it.
        cursor = table->lastCursorPosition();
        // Moves into the block after the table, which the next block item in frame() fills.
        cursor.movePosition(QTextCursor::NextBlock);
    }

    // Held by reference: the flattened document must outlive the DocumentBuild.
    const Doc& m_doc;
    QColor m_colour;
    std::vector<QTextList*> m_lists;
};

} // namespace

std::unique_ptr<QTextDocument> RichTextDocument::build(
    const BoundedRichDocument& flattened, const QColor& colour)
{
    auto document = std::make_unique<QTextDocument>();
    // No undo history is kept for the inserts that build the document.
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document.get());
    // One edit block: the layout, if any, hears of the whole document once.
    cursor.beginEditBlock();
    // With no frames the document is returned empty; otherwise frame 0 is the top of the document.
    if (!flattened.frames.isEmpty()) {
        DocumentBuild build(flattened, *document, colour);
        build.frame(cursor, 0);
    }
    cursor.endEditBlock();
    return document;
}
