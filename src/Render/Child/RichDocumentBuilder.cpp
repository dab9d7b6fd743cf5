/*
 * Builds a BoundedRichDocument from a stream of calls (paragraphs, text, pictures, lists, tables)
 * while holding it to every cap, marking it truncated whenever content is dropped or merged.
 * Content goes into the current frame: the top frame at first, then a frame for each table cell,
 * each frame listing its blocks and tables in reading order. Open tables are stacked in m_tables;
 * one past the depth, count or cell caps is read as text instead, its rows as paragraphs with tabs
 * between cells. finish() closes every open table, copies only what the top frame reaches into a
 * fresh document, and checks the run and character caps once more.
 */
#include "Render/Child/RichDocumentBuilder.h"

#include <algorithm>
#include <cmath>

namespace {

using Doc = BoundedRichDocument;

// A NaN or infinite margin becomes 0; a finite one is held within plus or minus kMaxMargin.
double clampedMargin(double margin)
{
    return std::isfinite(margin) ? std::clamp(margin, -Doc::kMaxMargin, Doc::kMaxMargin) : 0.0;
}

} // namespace

RichDocumentBuilder::RichDocumentBuilder() = default;

// A fresh block with no runs, each field clamped to what the document allows: e.g. a heading level
// of 9 becomes 6, and -1 becomes 0.
Doc::Block RichDocumentBuilder::blockOf(const BlockStyle& style)
{
    Doc::Block block;
    block.alignment = style.alignment;
    block.headingLevel = quint8(std::clamp(style.headingLevel, 0, 6));
    block.quoteDepth = quint8(std::clamp(style.quoteDepth, 0, Doc::kMaxQuoteDepth));
    block.list = style.list;
    block.preformatted = style.preformatted;
    block.topMargin = float(clampedMargin(style.topMargin));
    block.bottomMargin = float(clampedMargin(style.bottomMargin));
    block.leftMargin = float(clampedMargin(style.leftMargin));
    block.rightMargin = float(clampedMargin(style.rightMargin));
    block.textIndent = float(clampedMargin(style.textIndent));
    return block;
}

// Only the innermost open table counts: it is text when it was never made a table (index -1) or
// overflowed after it was made; startTable never makes a real table inside one read as text.
bool RichDocumentBuilder::textMode() const
{
    return !m_tables.empty() && (m_tables.back().table < 0 || m_tables.back().overflow);
}

bool RichDocumentBuilder::inCell() const
{
    return !m_tables.empty() && m_tables.back().inCell;
}

// Valid only while m_block is not negative; callers check that or go through ensureBlock first.
Doc::Block& RichDocumentBuilder::currentBlock()
{
    return m_doc.blocks[m_block];
}

// The new block becomes the current one, is listed in the current frame and is open for runs.
void RichDocumentBuilder::startBlock(const BlockStyle& style)
{
    m_doc.blocks.append(blockOf(style));
    m_block = qint32(m_doc.blocks.size() - 1);
    m_doc.frames[m_frame].items.append({ false, m_block });
    m_blockClosed = false;
}

// A block to append to; false when none can be had (the block cap is reached in a frame that
// holds none yet).
bool RichDocumentBuilder::ensureBlock()
{
    // A block is current and no new one was asked for: text keeps going into it.
    if (!m_needBlock && m_block >= 0)
        return true;
    m_needBlock = false;
    // An open block that has no runs yet takes the pending style in place of a new block, so a
    // break before any text leaves no empty block behind.
    if (m_block >= 0 && !m_blockClosed && currentBlock().runs.isEmpty()) {
        QList<Doc::Run> runs = std::move(currentBlock().runs);
        currentBlock() = blockOf(m_pendingStyle);
        currentBlock().runs = std::move(runs);
        return true;
    }
    if (m_doc.blocks.size() < Doc::kMaxBlocks) {
        startBlock(m_pendingStyle);
        return true;
    }
    // At the block cap the content goes on in the current block after a line separator, so the
    // break still shows; a frame with no block at all drops it.
    m_doc.truncated = true;
    if (m_block < 0)
        return false;
    m_blockClosed = false;
    appendRun(QString(QChar::LineSeparator), {}, -1);
    return true;
}

// In text mode a paragraph break is only a space between words, added where the block does not
// already end in one. Otherwise the break waits: ensureBlock makes the block when content comes,
// so breaks with nothing between them make no empty blocks.
void RichDocumentBuilder::requestBlock(const BlockStyle& style)
{
    if (textMode()) {
        if (m_block >= 0 && !atBlockStartOrSpace())
            appendText(u" ", {});
        return;
    }
    m_pendingStyle = style;
    m_needBlock = true;
}

// The paragraph just ended takes the style it ended with, its runs kept; with no open block an
// empty block is made for it, so an empty paragraph still takes its place. The next content then
// starts a new block in that same style.
void RichDocumentBuilder::endParagraph(const BlockStyle& style)
{
    if (textMode()) {
        requestBlock(style);
        return;
    }
    if (m_block < 0 || m_blockClosed) {
        m_pendingStyle = style;
        m_needBlock = true;
        if (!ensureBlock())
            return;
    } else {
        QList<Doc::Run> runs = std::move(currentBlock().runs);
        currentBlock() = blockOf(style);
        currentBlock().runs = std::move(runs);
    }
    m_blockClosed = true;
    m_needBlock = true;
    m_pendingStyle = style;
}

void RichDocumentBuilder::restyleOpenBlock(const BlockStyle& style)
{
    // Nothing to restyle in text mode, with no block, or once the block is closed or a new one is
    // pending.
    if (textMode() || m_block < 0 || m_blockClosed || m_needBlock)
        return;
    QList<Doc::Run> runs = std::move(currentBlock().runs);
    currentBlock() = blockOf(style);
    currentBlock().runs = std::move(runs);
}

// A rule is a block of its own, closed at once; the pending style is saved and put back so the
// paragraph after the rule keeps it. At the block cap the rule is dropped, but the block before it
// stays closed.
void RichDocumentBuilder::appendRule()
{
    if (textMode())
        return;
    const BlockStyle style = m_pendingStyle;
    m_needBlock = true;
    m_blockClosed = true;
    if (m_doc.blocks.size() >= Doc::kMaxBlocks) {
        m_doc.truncated = true;
        return;
    }
    startBlock(BlockStyle());
    currentBlock().rule = true;
    m_blockClosed = true;
    m_pendingStyle = style;
}

// True where a separating space would be redundant: no block, a block pending, no runs, or text
// ending in a space, tab or line separator. A last run that is a picture or has no text counts as
// not a space, so a space goes after it.
bool RichDocumentBuilder::atBlockStartOrSpace() const
{
    if (m_needBlock || m_block < 0)
        return true;
    const QList<Doc::Run>& runs = m_doc.blocks.at(m_block).runs;
    if (runs.isEmpty())
        return true;
    const Doc::Run& last = runs.constLast();
    if (last.picture >= 0 || last.text.isEmpty())
        return false;
    const QChar c = last.text.back();
    return c == u' ' || c == QChar::LineSeparator || c == u'\t';
}

// Only ever raises: e.g. a bottom margin of 6 asked for 12 becomes 12, asked for 4 stays 6.
void RichDocumentBuilder::raiseBottomMargin(double margin)
{
    if (m_block < 0 || textMode())
        return;
    currentBlock().bottomMargin
        = float(std::max<double>(currentBlock().bottomMargin, clampedMargin(margin)));
}

void RichDocumentBuilder::appendText(QStringView text, const CharStyle& style)
{
    if (text.isEmpty())
        return;
    // With a table open but no cell, whitespace is dropped and any other text gets a one-by-one
    // cell of its own.
    if (inTable() && !inCell()) {
        if (text.trimmed().isEmpty())
            return;
        startCell(1, 1, false);
    }
    // The character cap counts across the whole document: e.g. with 10 characters of room a
    // 25-character text keeps its first 10 and marks the document truncated.
    const qint64 room = Doc::kMaxCharacters - m_characters;
    if (room <= 0) {
        m_doc.truncated = true;
        return;
    }
    if (text.size() > room) {
        text = text.first(room);
        // Never half a surrogate pair.
        if (text.back().isHighSurrogate())
            text.chop(1);
        m_doc.truncated = true;
    }
    // ensureBlock fails only at the block cap in a frame with no block; it has already marked the
    // document truncated.
    if (!ensureBlock())
        return;
    appendRun(text, style, -1);
}

void RichDocumentBuilder::appendRun(QStringView text, const CharStyle& style, qint32 picture)
{
    Doc::Run run;
    run.flags = style.flags;
    run.pixelSize = quint16(std::min<int>(style.pixelSize, Doc::kMaxPixelSize));
    run.sizeAdjustment = qint8(
        std::clamp<int>(style.sizeAdjustment, -Doc::kMaxSizeAdjustment, Doc::kMaxSizeAdjustment));
    run.family = style.family;
    run.colour = style.colour;
    run.hasColour = style.hasColour;
    run.link = style.link;
    run.picture = picture;
    QList<Doc::Run>& runs = currentBlock().runs;
    // Counted before any merge, so m_characters covers every character taken in.
    m_characters += text.size();
    // Text joins the last run when the formats match, or whenever the run cap is reached; a
    // picture run is never merged, nor merged into.
    if (!runs.isEmpty() && picture < 0
        && (runs.constLast().sameFormat(run) || m_runs >= Doc::kMaxRuns)
        && runs.constLast().picture < 0) {
        runs.last().text.append(text);
        return;
    }
    if (m_runs >= Doc::kMaxRuns) {
        // Only a block's first run, or a picture, is made past the cap; each is at most one per
        // block or picture, which have caps of their own.
        m_doc.truncated = true;
    }
    run.text = text.toString();
    runs.append(std::move(run));
    ++m_runs;
}

// Returns the new list's index, or -1 once kMaxLists lists exist; depth is held within 1 to
// kMaxListDepth.
qint32 RichDocumentBuilder::newList(Doc::ListStyle style, int depth)
{
    if (m_doc.lists.size() >= Doc::kMaxLists) {
        m_doc.truncated = true;
        return -1;
    }
    m_doc.lists.append({ style, quint8(std::clamp(depth, 1, Doc::kMaxListDepth)) });
    return qint32(m_doc.lists.size() - 1);
}

// Stores each family name once: the trimmed name, cut to kMaxNameLength, is looked up first.
// Returns -1 for an empty name or a full family table; the text then goes without a family, and
// the document is not marked truncated.
qint16 RichDocumentBuilder::family(const QString& name)
{
    const QString key = name.trimmed().left(Doc::kMaxNameLength);
    if (key.isEmpty())
        return -1;
    const auto found = m_familyIndex.constFind(key);
    if (found != m_familyIndex.constEnd())
        return *found;
    if (m_doc.families.size() >= Doc::kMaxFamilies)
        return -1;
    m_doc.families.append(key);
    const auto index = qint16(m_doc.families.size() - 1);
    m_familyIndex.insert(key, index);
    return index;
}

// The same storing for links, with its own index and cap; -1 leaves the text without a link.
qint32 RichDocumentBuilder::link(const QString& href)
{
    const QString key = href.trimmed().left(Doc::kMaxNameLength);
    if (key.isEmpty())
        return -1;
    const auto found = m_linkIndex.constFind(key);
    if (found != m_linkIndex.constEnd())
        return *found;
    if (m_doc.links.size() >= Doc::kMaxLinks)
        return -1;
    m_doc.links.append(key);
    const auto index = qint32(m_doc.links.size() - 1);
    m_linkIndex.insert(key, index);
    return index;
}

// A picture must have pixels, fit the per-picture pixel cap, and fit both the picture count and
// the running total of pixels already taken.
bool RichDocumentBuilder::canTakePicture(qint64 pixels) const
{
    return pixels > 0 && pixels <= Doc::kMaxPicturePixels
        && m_doc.pictures.size() < Doc::kMaxPictures
        && m_picturePixels + pixels <= Doc::kMaxTotalPicturePixels;
}

void RichDocumentBuilder::appendPicture(const QImage& image, QSizeF shown)
{
    const qint64 pixels = qint64(image.width()) * image.height();
    // Each refused picture marks the document truncated.
    if (image.isNull() || !canTakePicture(pixels) || !shown.isValid() || shown.isEmpty()) {
        m_doc.truncated = true;
        return;
    }
    if (inTable() && !inCell())
        startCell(1, 1, false);
    if (!ensureBlock())
        return;
    Doc::Picture picture;
    picture.image = image.convertToFormat(QImage::Format_ARGB32);
    picture.shownWidth = float(std::clamp(shown.width(), 1.0, Doc::kMaxPictureSide));
    picture.shownHeight = float(std::clamp(shown.height(), 1.0, Doc::kMaxPictureSide));
    m_doc.pictures.append(std::move(picture));
    m_picturePixels += pixels;
    // A run with no text that points at the picture; appendRun never merges it with text.
    appendRun({}, {}, qint32(m_doc.pictures.size() - 1));
}

void RichDocumentBuilder::startTable(int border, double padding, double spacing)
{
    // A table between cells gets a cell of its own first, just as stray text does.
    if (inTable() && !inCell())
        startCell(1, 1, false);
    OpenTable open;
    open.parentFrame = m_frame;
    open.parentStyle = m_pendingStyle;
    // Counts the real tables open; any open one read as text makes this one text as well.
    int realDepth = 0;
    bool insideText = false;
    for (const OpenTable& t : m_tables) {
        if (t.table >= 0 && !t.overflow)
            ++realDepth;
        else
            insideText = true;
    }
    // Read as text past the nesting depth, the table cap, or twice kMaxTableCells cells made so
    // far.
    const bool asText = insideText || realDepth >= Doc::kMaxTableDepth
        || m_doc.tables.size() >= Doc::kMaxTables || m_cellsMade >= 2 * Doc::kMaxTableCells;
    // Pushed with index -1, so textMode() holds for it; its content starts a new paragraph in the
    // frame outside.
    if (asText) {
        m_doc.truncated = true;
        if (!textMode())
            requestBlock(m_pendingStyle);
        m_tables.push_back(std::move(open));
        return;
    }
    Doc::Table table;
    // Border held to 0 to 8, padding and spacing to 0 to 40, and a NaN or infinite value becomes
    // 0.
    table.border = quint8(std::clamp(border, 0, 8));
    table.padding = float(std::isfinite(padding) ? std::clamp(padding, 0.0, 40.0) : 0.0);
    table.spacing = float(std::isfinite(spacing) ? std::clamp(spacing, 0.0, 40.0) : 0.0);
    m_doc.tables.append(table);
    open.table = qint32(m_doc.tables.size() - 1);
    // Listed in the parent frame now, so it stands among the blocks in reading order; its cells
    // get frames of their own.
    m_doc.frames[m_frame].items.append({ true, open.table });
    m_tables.push_back(std::move(open));
    // The block before the table is left behind, so content after it, or in its first cell, starts
    // a new one.
    m_block = -1;
    m_needBlock = true;
}

void RichDocumentBuilder::startRow()
{
    if (m_tables.empty())
        return;
    if (m_tables.back().inCell)
        endCell();
    OpenTable& open = m_tables.back();
    // A row index that reaches kMaxTableCells overflows the table: its rows from here on go as
    // text into the parent frame, after the table's item.
    if (!textMode() && open.row + 1 >= Doc::kMaxTableCells) {
        open.overflow = true;
        m_doc.truncated = true;
        m_frame = open.parentFrame;
        m_block = -1;
    }
    if (textMode()) {
        open.textCellsInRow = 0;
        open.row += 1;
        // A row read as text is a paragraph of its own.
        m_pendingStyle = open.parentStyle;
        m_needBlock = true;
        m_blockClosed = true;
        return;
    }
    open.row += 1;
    open.column = 0;
    // Each new row takes one off what each column's row span still covers: a cell with rowSpan 3
    // covers its column for the next 2 rows.
    for (int& rows : open.covered)
        rows = std::max(0, rows - 1);
}

void RichDocumentBuilder::startCell(int rowSpan, int columnSpan, bool header)
{
    if (m_tables.empty())
        return;
    if (m_tables.back().inCell)
        endCell();
    // A cell with no row started opens the first row.
    if (m_tables.back().row < 0)
        startRow();
    OpenTable& open = m_tables.back();
    open.inCell = true;
    // Past twice kMaxTableCells cells made, the table overflows: the rest of it goes as text into
    // the parent frame, as an overflowing row does.
    if (!textMode() && m_cellsMade >= 2 * Doc::kMaxTableCells) {
        open.overflow = true;
        m_doc.truncated = true;
        m_frame = open.parentFrame;
        m_block = -1;
        m_pendingStyle = open.parentStyle;
        m_needBlock = true;
        m_blockClosed = true;
    }
    if (textMode()) {
        // In text mode the second and later cells of a row are joined by a tab, only after text
        // already in a current block.
        if (open.textCellsInRow++ > 0 && m_block >= 0 && !m_needBlock)
            appendText(u"\t", {});
        return;
    }
    // Skips columns a row span from above still covers.
    while (open.column < int(open.covered.size()) && open.covered[size_t(open.column)] > 0)
        ++open.column;
    Doc::Table& table = m_doc.tables[open.table];
    if (open.column >= Doc::kMaxTableColumns) {
        // Past the last column: the content joins the row's last cell.
        m_doc.truncated = true;
        open.cellInText = true;
        // Content goes into the last cell's frame; with no cell made yet the frame is left as it
        // is.
        if (!table.cells.isEmpty())
            m_frame = table.cells.constLast().frame;
        m_needBlock = true;
        m_blockClosed = true;
        return;
    }
    open.cellInText = false;
    // A span never reaches over a column a cell above still covers, nor past the last column.
    int span = 1;
    // At column c a span is held to kMaxTableColumns minus c, and stops earlier at the first still
    // covered column: e.g. a span of 4 asked for two columns before a covered one gets 2.
    const int wanted = std::clamp(columnSpan, 1, Doc::kMaxTableColumns - open.column);
    while (span < wanted
        && !(open.column + span < int(open.covered.size())
            && open.covered[size_t(open.column + span)] > 0))
        ++span;
    const int rows = std::clamp(rowSpan, 1, Doc::kMaxTableCells);
    // covered grows to reach the span's last column; columns not yet seen start uncovered.
    if (int(open.covered.size()) < open.column + span)
        open.covered.resize(size_t(open.column + span), 0);
    for (int c = open.column; c < open.column + span; ++c)
        open.covered[size_t(c)] = rows;
    // The cell's own frame becomes the current frame, with no block in it yet and a default
    // pending style.
    m_doc.frames.append(Doc::Frame());
    Doc::Cell cell;
    cell.row = quint16(open.row);
    cell.column = quint16(open.column);
    cell.rowSpan = quint16(rows);
    cell.columnSpan = quint16(span);
    cell.header = header;
    cell.frame = qint32(m_doc.frames.size() - 1);
    table.cells.append(cell);
    open.column += span;
    ++open.cells;
    ++m_cellsMade;
    m_frame = cell.frame;
    m_block = -1;
    m_needBlock = true;
    m_blockClosed = false;
    m_pendingStyle = BlockStyle();
}

// Back to the table's parent frame; in text mode content already goes there, so nothing more
// changes.
void RichDocumentBuilder::endCell()
{
    if (m_tables.empty() || !m_tables.back().inCell)
        return;
    OpenTable& open = m_tables.back();
    open.inCell = false;
    open.cellInText = false;
    if (textMode())
        return;
    m_frame = open.parentFrame;
    m_block = -1;
    m_needBlock = true;
}

// A row ends only by closing its open cell; startRow does the rest.
void RichDocumentBuilder::endRow()
{
    if (!m_tables.empty() && m_tables.back().inCell)
        endCell();
}

void RichDocumentBuilder::endTable()
{
    if (m_tables.empty())
        return;
    endCell();
    const OpenTable open = m_tables.back();
    m_tables.pop_back();
    // The parent frame and style come back, and content after the table starts a new block.
    m_frame = open.parentFrame;
    m_block = -1;
    m_needBlock = true;
    m_blockClosed = true;
    m_pendingStyle = open.parentStyle;
    // A table read as text has nothing left to settle.
    if (open.table < 0)
        return;
    // Where the table stands in its frame (rows read as text after an overflow come later).
    QList<Doc::Item>& items = m_doc.frames[open.parentFrame].items;
    qsizetype at = items.size() - 1;
    while (at >= 0 && !(items.at(at).table && items.at(at).index == open.table))
        --at;
    if (at < 0)
        return;
    Doc::Table& table = m_doc.tables[open.table];
    // rows is the last row index plus one: rows 0 to 2 make 3.
    const int rows = open.row + 1;
    int columns = 0;
    for (Doc::Cell& cell : table.cells) {
        // A row span is cut to the rows that exist: a cell in row 1 with span 5 in a 3-row table
        // keeps 2; columns is the furthest column any cell reaches.
        cell.rowSpan = quint16(std::min<int>(cell.rowSpan, rows - cell.row));
        columns = std::max(columns, cell.column + cell.columnSpan);
    }
    // A table with no cells is taken out of its frame.
    if (rows <= 0 || columns <= 0 || table.cells.isEmpty()) {
        items.remove(at);
        return;
    }
    table.rows = quint16(rows);
    table.columns = quint16(columns);
    // Kept cells count as the whole grid across all tables, e.g. 12 for a 3-by-4 table even with
    // cells missing; a total past kMaxTableCells turns this table to text in its place.
    const qint64 grid = qint64(rows) * columns;
    if (m_cellsKept + grid > Doc::kMaxTableCells) {
        m_doc.truncated = true;
        tableToText(open.table, open.parentFrame, at);
        return;
    }
    m_cellsKept += grid;
}

// Replaces the table at items[itemIndex] of frame by its text: a block a row, tabs between the
// cells, a space between the blocks of a cell.
void RichDocumentBuilder::tableToText(qint32 tableIndex, qint32 frame, qsizetype itemIndex)
{
    const Doc::Table table = m_doc.tables.at(tableIndex);
    QList<Doc::Item> rowItems;
    int row = -1;
    bool first = true;
    qint32 block = -1;
    for (const Doc::Cell& cell : table.cells) {
        // A new row, or the first cell, starts a new block; the first always gets one even at the
        // block cap, so the text has somewhere to go, while later rows at the cap go on after a
        // line separator.
        if (cell.row != row || block < 0) {
            row = cell.row;
            if (m_doc.blocks.size() < Doc::kMaxBlocks || block < 0) {
                m_doc.blocks.append(blockOf(m_pendingStyle));
                block = qint32(m_doc.blocks.size() - 1);
                rowItems.append({ false, block });
                first = true;
            } else if (m_characters < Doc::kMaxCharacters
                && !m_doc.blocks.at(block).runs.isEmpty()) {
                m_doc.blocks[block].runs.last().text.append(QChar::LineSeparator);
                ++m_characters;
                first = true;
            }
        } else if (m_characters < Doc::kMaxCharacters && !m_doc.blocks.at(block).runs.isEmpty()) {
            m_doc.blocks[block].runs.last().text.append(u'\t');
            ++m_characters;
        }
        // first is set at each new row, so no space goes before that row's first run.
        appendFrameText(cell.frame, m_doc.blocks[block], first);
    }
    QList<Doc::Item>& items = m_doc.frames[frame].items;
    // The table's item is replaced by the row blocks at the same place; the table stays in the
    // table list but nothing reaches it, so finish() leaves it out.
    items.remove(itemIndex);
    for (qsizetype i = 0; i < rowItems.size(); ++i)
        items.insert(itemIndex + i, rowItems.at(i));
}

void RichDocumentBuilder::appendFrameText(qint32 frame, Doc::Block& into, bool& first)
{
    const QList<Doc::Item> items = m_doc.frames.at(frame).items;
    for (const Doc::Item& item : items) {
        if (item.table) {
            const Doc::Table& inner = m_doc.tables.at(item.index);
            // A table kept inside this one goes with it; its cells are free again.
            m_cellsKept -= qint64(inner.rows) * inner.columns;
            for (const Doc::Cell& cell : inner.cells)
                appendFrameText(cell.frame, into, first);
            continue;
        }
        for (const Doc::Run& run : m_doc.blocks.at(item.index).runs) {
            // A cell's runs are joined by spaces, within the character cap. The runs are copied
            // without counting them against the run cap; holdToCaps holds them to it in finish().
            if (!first && run.picture < 0 && !into.runs.isEmpty()
                && m_characters < Doc::kMaxCharacters) {
                into.runs.last().text.append(u' ');
                ++m_characters;
            }
            into.runs.append(run);
            first = false;
        }
    }
}

namespace {

// Copies what the top level reaches into a fresh document, in order.
class Compaction
{
public:
    // Lists, pictures, families and links are copied whole, so the indices that runs and blocks
    // hold stay valid; blocks, tables and frames are rebuilt from what is reached.
    explicit Compaction(const Doc& from)
        : m_from(from)
    {
        // Emptied so the top frame, copied first, lands at index 0.
        m_to.frames.clear();
        m_to.lists = from.lists;
        m_to.pictures = from.pictures;
        m_to.families = from.families;
        m_to.links = from.links;
        m_to.truncated = from.truncated;
    }

    Doc run()
    {
        frame(0);
        return std::move(m_to);
    }

private:
    // Copies a frame depth first and returns its new index: its blocks are renumbered in reading
    // order, and each table's cell frames are copied before the table is added, so an inner table
    // gets a lower index than the table around it.
    qint32 frame(qint32 index)
    {
        // The frame's slot is reserved before any cell frame is copied, so it keeps its index
        // while nested frames are added after it; its items are set at the end by index, not
        // through a reference.
        const qint32 at = qint32(m_to.frames.size());
        m_to.frames.append(Doc::Frame());
        QList<Doc::Item> items;
        for (const Doc::Item& item : m_from.frames.at(index).items) {
            if (!item.table) {
                m_to.blocks.append(m_from.blocks.at(item.index));
                items.append({ false, qint32(m_to.blocks.size() - 1) });
                continue;
            }
            Doc::Table table = m_from.tables.at(item.index);
            for (Doc::Cell& cell : table.cells)
                cell.frame = frame(cell.frame);
            m_to.tables.append(std::move(table));
            items.append({ true, qint32(m_to.tables.size() - 1) });
        }
        m_to.frames[at].items = std::move(items);
        return at;
    }

    const Doc& m_from;
    Doc m_to;
};

// The caps once more over what is kept, so that no slip of the bookkeeping above can make a
// document the program refuses: runs past the cap join the run before, text past the cap goes.
void holdToCaps(Doc& doc)
{
    qint64 runs = 0;
    qint64 characters = 0;
    for (Doc::Block& block : doc.blocks) {
        QList<Doc::Run> kept;
        for (Doc::Run& run : block.runs) {
            // e.g. with 5 characters of room a 12-character run keeps 5, or 4 when the fifth is a
            // high surrogate.
            const qint64 room = Doc::kMaxCharacters - characters;
            if (run.text.size() > room) {
                run.text.truncate(qsizetype(std::max<qint64>(0, room)));
                if (!run.text.isEmpty() && run.text.back().isHighSurrogate())
                    run.text.chop(1);
                doc.truncated = true;
            }
            // A text run emptied by the cap is dropped; a picture run has no text and is kept.
            if (run.picture < 0 && run.text.isEmpty())
                continue;
            characters += run.text.size();
            // Past the run cap a text run joins the text run kept before it; otherwise it goes,
            // and its characters are taken off the count again.
            if (runs >= Doc::kMaxRuns) {
                doc.truncated = true;
                if (!kept.isEmpty() && kept.constLast().picture < 0 && run.picture < 0)
                    kept.last().text.append(run.text);
                else
                    characters -= run.text.size();
                continue;
            }
            kept.append(std::move(run));
            ++runs;
        }
        block.runs = std::move(kept);
    }
}

} // namespace

Doc RichDocumentBuilder::finish()
{
    // Each open table is closed in turn, innermost first, so a grid past the cell cap still turns
    // to text.
    while (!m_tables.empty())
        endTable();
    // Tables turned to text, and the cell frames only they reached, are left out of the copy.
    Doc doc = Compaction(m_doc).run();
    holdToCaps(doc);
    return doc;
}
