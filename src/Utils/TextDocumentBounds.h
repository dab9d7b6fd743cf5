#pragma once

class QTextDocument;

// Holds a parsed rich-text document to what a view can lay out in a moment. The toolkit's
// layout of nested tables grows exponentially with their depth (twenty nested cells of one
// letter each take minutes), and deep indents, huge pictures or sheer length cost in
// proportion, all of it on the thread that shows the document. So, before a document from the
// clipboard reaches a view, and off the GUI thread:
//   - frames (tables and other boxes) deeper than kMaxFrameDepth become their plain text, one
//     row a line and the cells of a row separated by tabs, as RTF tables read;
//   - once kMaxTableCells cells have been kept, later tables become their text the same way;
//   - block and list indents and margins are clamped, so a thousand nested quotes do not
//     leave a column one character wide;
//   - picture sizes are clamped to kMaxPictureSide;
//   - text beyond kMaxCharacters is cut off (a page of plain paragraphs that long lays out in
//     a few tens of milliseconds, four times that in proportion).
// What stays keeps its formats.
class TextDocumentBounds
{
public:
    static constexpr int kMaxFrameDepth = 3;
    static constexpr int kMaxTableCells = 2'000;
    static constexpr int kMaxCharacters = 50'000;
    static constexpr double kMaxMargin = 400.0;
    static constexpr int kMaxIndent = 8;
    static constexpr double kMaxPictureSide = 4'000.0;

    static void apply(QTextDocument& document);
};
