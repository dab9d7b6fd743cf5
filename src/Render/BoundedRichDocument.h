#pragma once

#include "Utils/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

// A formatted document from the clipboard, flattened by the renderer into what the preview can
// lay out in a moment: paragraphs, headings, list items and quotes with a few formats each, runs
// of text with a few character formats, tables with their cells, and pictures as pixels. Every
// count below is capped by construction in the renderer and checked again by decode(), so a
// document that reaches the program holds at most these, whatever the copied markup said:
//   - kMaxCharacters characters of text in all, in at most kMaxBlocks blocks and kMaxRuns runs;
//   - list and quote nesting kMaxListDepth and kMaxQuoteDepth, tables inside tables
//     kMaxTableDepth, kMaxTableColumns columns a table and kMaxTableCells grid cells (rows by
//     columns, spans included) over all tables, every span within its table;
//   - kMaxPictures pictures of at most kMaxPicturePixels each and kMaxTotalPicturePixels in all;
//   - kMaxFamilies font families and kMaxLinks links, each name bounded.
// Building the text document from it (RichTextDocument) takes time linear in those sizes.
class BoundedRichDocument
{
public:
    static constexpr int kMaxCharacters = 50'000;
    static constexpr int kMaxBlocks = 5'000;
    static constexpr int kMaxRuns = 20'000;
    static constexpr int kMaxListDepth = 8;
    static constexpr int kMaxLists = 1'000;
    static constexpr int kMaxQuoteDepth = 6;
    static constexpr int kMaxTableDepth = 3;
    static constexpr int kMaxTables = 200;
    static constexpr int kMaxTableColumns = 64;
    static constexpr int kMaxTableCells = 2'000;
    static constexpr int kMaxPictures = 64;
    static constexpr qint64 kMaxPicturePixels = 1024 * 1024;
    static constexpr qint64 kMaxTotalPicturePixels = 8 * 1024 * 1024;
    static constexpr int kMaxFamilies = 32;
    static constexpr int kMaxLinks = 1'000;
    static constexpr int kMaxNameLength = 2'048;
    static constexpr int kMaxPixelSize = 400;
    static constexpr int kMaxSizeAdjustment = 4;
    static constexpr double kMaxMargin = 400.0;
    static constexpr double kMaxPictureSide = 4'000.0;
    // The most an encoded document can take: the pictures' pixels and a generous allowance for
    // the rest (a run or a block takes a few dozen bytes, a character two).
    static constexpr qsizetype kMaxEncodedBytes
        = qsizetype(kMaxTotalPicturePixels) * 4 + 8 * 1024 * 1024;

    enum class Alignment : quint8 { left, centre, right, justify };
    enum class ListStyle : quint8 {
        disc,
        circle,
        square,
        decimal,
        lowerAlpha,
        upperAlpha,
        lowerRoman,
        upperRoman
    };
    enum RunFlag : quint16 {
        bold = 1 << 0,
        italic = 1 << 1,
        underline = 1 << 2,
        strike = 1 << 3,
        monospace = 1 << 4,
        subscript = 1 << 5,
        superscript = 1 << 6,
    };
    static constexpr quint16 kKnownRunFlags = (1 << 7) - 1;

    struct Run
    {
        QString text; // empty for a picture
        quint16 flags = 0;
        quint16 pixelSize = 0; // 0: the document's size
        qint8 sizeAdjustment = 0; // steps larger (headings, <big>) or smaller
        qint16 family = -1; // index into families
        QRgb colour = 0; // shown in the theme's text colour; kept for what it was
        bool hasColour = false;
        qint32 link = -1; // index into links
        qint32 picture = -1; // index into pictures; the run then stands for the picture

        bool sameFormat(const Run& other) const
        {
            return flags == other.flags && pixelSize == other.pixelSize
                && sizeAdjustment == other.sizeAdjustment && family == other.family
                && colour == other.colour && hasColour == other.hasColour && link == other.link
                && picture < 0 && other.picture < 0;
        }
    };

    struct Block
    {
        Alignment alignment = Alignment::left;
        quint8 headingLevel = 0; // 1-6 for a heading
        quint8 quoteDepth = 0;
        qint32 list = -1; // index into lists for a list item
        bool preformatted = false;
        bool rule = false; // a horizontal rule under the block
        float topMargin = 0;
        float bottomMargin = 0;
        float leftMargin = 0;
        float rightMargin = 0;
        float textIndent = 0;
        QList<Run> runs;
    };

    struct List
    {
        ListStyle style = ListStyle::disc;
        quint8 depth = 1; // 1 for an outermost list
    };

    struct Picture
    {
        QImage image; // ARGB32
        float shownWidth = 0;
        float shownHeight = 0;
    };

    struct Cell
    {
        quint16 row = 0;
        quint16 column = 0;
        quint16 rowSpan = 1;
        quint16 columnSpan = 1;
        bool header = false;
        qint32 frame = -1; // the cell's content
    };

    struct Table
    {
        quint16 rows = 0;
        quint16 columns = 0;
        quint8 border = 0;
        float padding = 0;
        float spacing = 0;
        QList<Cell> cells;
    };

    // One item of a frame (the document's top level, or a cell): a block or a table.
    struct Item
    {
        bool table = false;
        qint32 index = 0;
    };

    struct Frame
    {
        QList<Item> items;
    };

    // frames[0] is the document's top level; every other frame is the content of one cell.
    QList<Frame> frames { Frame() };
    QList<Block> blocks;
    QList<Table> tables;
    QList<List> lists;
    QList<Picture> pictures;
    QStringList families;
    QStringList links;
    // Text or structure was left out to stay within the caps.
    bool truncated = false;

    QByteArray encode() const;
    // The document the bytes encode; every count, size, index and span is checked, and anything
    // out of bounds, dangling, shared, cyclic or left over refuses the whole document.
    static Result<BoundedRichDocument, QString> decode(QByteArrayView bytes);

    // The document's text, a line a block (tabs between the cells of a table row).
    QString plainText() const;
    int characterCount() const;
};
