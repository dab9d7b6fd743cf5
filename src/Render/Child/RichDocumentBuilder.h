#pragma once

#include "Render/BoundedRichDocument.h"

#include <QHash>
#include <QSizeF>

#include <vector>

// Builds a BoundedRichDocument from a stream of text, block and table events, as the HTML and
// RTF readers produce them, keeping every cap of the document by construction: text beyond the
// character cap is dropped, blocks beyond theirs become line breaks, runs beyond theirs take the
// format of the run before, tables too deep, too wide, too many or over the cell budget become
// their text (a line a row, tabs between cells), spans are clamped to their table, pictures
// beyond the pixel budget are refused before they are decoded. Memory stays proportional to
// what is kept, whatever the input's length.
class RichDocumentBuilder
{
public:
    using Doc = BoundedRichDocument;

    // The format of the text appended next.
    struct CharStyle
    {
        quint16 flags = 0;
        quint16 pixelSize = 0;
        qint8 sizeAdjustment = 0;
        qint16 family = -1;
        QRgb colour = 0;
        bool hasColour = false;
        qint32 link = -1;
    };

    // The format of a block.
    struct BlockStyle
    {
        Doc::Alignment alignment = Doc::Alignment::left;
        int headingLevel = 0;
        int quoteDepth = 0;
        qint32 list = -1;
        bool preformatted = false;
        double topMargin = 0;
        double bottomMargin = 0;
        double leftMargin = 0;
        double rightMargin = 0;
        double textIndent = 0;
    };

    RichDocumentBuilder();

    // The next text starts a new block of this style (an empty block in hand takes it instead).
    void requestBlock(const BlockStyle& style);
    // Ends the block in hand with this style, made even when empty (an RTF paragraph mark);
    // the next text starts a new one.
    void endParagraph(const BlockStyle& style);
    // The block in hand, when still open, takes this style (an RTF document's last paragraph
    // takes the formats in force where the document ends).
    void restyleOpenBlock(const BlockStyle& style);
    // A horizontal rule: a block of its own with the rule under it.
    void appendRule();
    void appendText(QStringView text, const CharStyle& style);
    // Whether the block in hand holds nothing yet, or ends in a space or a line break (where
    // collapsed white space adds nothing).
    bool atBlockStartOrSpace() const;
    // When the current block is the last one made, it becomes at least this far from the next.
    void raiseBottomMargin(double margin);

    // A list at depth (1 outermost, capped); its index for BlockStyle::list, or -1 beyond
    // the cap of lists.
    qint32 newList(Doc::ListStyle style, int depth);
    // The index of a font family, interned; -1 beyond the cap.
    qint16 family(const QString& name);
    qint32 link(const QString& href);

    // Whether a picture of this many pixels would still be kept.
    bool canTakePicture(qint64 pixels) const;
    // Keeps the picture (already scaled within the per-picture cap) where the text stands.
    void appendPicture(const QImage& image, QSizeF shown);

    void startTable(int border, double padding, double spacing);
    void startRow();
    void startCell(int rowSpan, int columnSpan, bool header);
    void endCell();
    void endRow();
    void endTable();
    bool inTable() const { return !m_tables.empty(); }
    bool inCell() const;

    // The document, its tables closed and unused parts dropped.
    Doc finish();

private:
    struct OpenTable
    {
        qint32 table = -1; // -1: the table is read as text
        qint32 parentFrame = 0;
        BlockStyle parentStyle;
        int row = -1;
        int column = 0;
        int cells = 0;
        bool inCell = false;
        bool overflow = false; // later rows are read as text after the table
        bool cellInText = false; // the cell in hand joins the row's last cell
        int textCellsInRow = 0;
        // Rows still covered by a cell above, per column.
        std::vector<int> covered;
    };

    Doc::Block& currentBlock();
    bool ensureBlock();
    void startBlock(const BlockStyle& style);
    void appendRun(QStringView text, const CharStyle& style, qint32 picture);
    static Doc::Block blockOf(const BlockStyle& style);
    void tableToText(qint32 table, qint32 frame, qsizetype itemIndex);
    void appendFrameText(qint32 frame, Doc::Block& into, bool& first);
    bool textMode() const;

    Doc m_doc;
    qint32 m_frame = 0; // where blocks go now
    qint32 m_block = -1; // the block in hand, in m_frame
    bool m_needBlock = true;
    // The block in hand was ended (a paragraph mark, a rule): the next text needs another.
    bool m_blockClosed = false;
    BlockStyle m_pendingStyle;
    qint64 m_characters = 0;
    qint64 m_runs = 0;
    qint64 m_picturePixels = 0;
    qint64 m_cellsKept = 0;
    qint64 m_cellsMade = 0;
    std::vector<OpenTable> m_tables;
    QHash<QString, qint16> m_familyIndex;
    QHash<QString, qint32> m_linkIndex;
};
