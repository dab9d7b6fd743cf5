/*
 * Turns a BoundedRichDocument into a little-endian byte form and back. encode() writes, through
 * Writer, a four-byte tag and the truncated flag, then families, links, lists and pictures, then
 * blocks, tables and frames. readDocument reads the same order through Reader, whose failures
 * stick, and adds up a Budget of text, runs, grid cells and pixels across the whole document.
 * After every byte is consumed, StructureCheck walks from frame 0 to confirm that each frame,
 * block and table is held exactly once. plainText() walks the same frames to flatten the text.
 */
#include "Render/BoundedRichDocument.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

using Doc = BoundedRichDocument;

// The four bytes every encoded document starts with; readDocument refuses anything else.
constexpr char kMagic[4] = { 'V', 'R', 'D', '1' };

// Appends fixed-width fields in little-endian order to one growing byte array, which take() hands
// over.
class Writer
{
public:
    void u8(quint8 v) { m_out.append(char(v)); }
    void u16(quint16 v)
    {
        const quint16 le = qToLittleEndian(v);
        m_out.append(reinterpret_cast<const char*>(&le), 2);
    }
    void u32(quint32 v)
    {
        const quint32 le = qToLittleEndian(v);
        m_out.append(reinterpret_cast<const char*>(&le), 4);
    }
    void i32(qint32 v) { u32(quint32(v)); }
    // Floats travel as their bit pattern in a u32, so NaN and infinities survive encoding and must
    // be refused when reading.
    void f32(float v)
    {
        quint32 bits = 0;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    // A u32 count of UTF-16 code units, then each unit as a u16: "ab" takes 4 + 2 × 2 = 8 bytes.
    void string(const QString& s)
    {
        u32(quint32(s.size()));
        for (const QChar c : s)
            u16(c.unicode());
    }
    void raw(const char* data, qsizetype size) { m_out.append(data, size); }
    QByteArray take() { return std::move(m_out); }

private:
    QByteArray m_out;
};

// Reads the encoded form; every read is checked against what is left, and a failed read
// leaves the reader failed for good.
class Reader
{
public:
    explicit Reader(QByteArrayView bytes)
        : m_bytes(bytes)
    { }

    bool failed() const { return m_failed; }
    qsizetype left() const { return m_bytes.size() - m_at; }
    bool fail()
    {
        m_failed = true;
        return false;
    }

    // On failure nothing is copied, so u8() through f32() return 0. A caller can read a group of
    // fields and test failed() once afterwards.
    bool take(void* out, qsizetype size)
    {
        if (m_failed || left() < size)
            return fail();
        std::memcpy(out, m_bytes.data() + m_at, size_t(size));
        m_at += size;
        return true;
    }
    quint8 u8()
    {
        quint8 v = 0;
        take(&v, 1);
        return v;
    }
    quint16 u16()
    {
        quint16 v = 0;
        take(&v, 2);
        return qFromLittleEndian(v);
    }
    quint32 u32()
    {
        quint32 v = 0;
        take(&v, 4);
        return qFromLittleEndian(v);
    }
    qint32 i32() { return qint32(u32()); }
    float f32()
    {
        const quint32 bits = u32();
        float v = 0;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    // A string of at most maxLength characters.
    QString string(qsizetype maxLength)
    {
        const quint32 length = u32();
        // The length is checked against both the cap and the bytes left before anything is
        // allocated. A claimed length of 1,000 with 1,500 bytes left fails, since it needs 2,000.
        if (m_failed || length > quint32(maxLength) || qsizetype(length) * 2 > left()) {
            fail();
            return {};
        }
        QString s(qsizetype(length), Qt::Uninitialized);
        for (quint32 i = 0; i < length; ++i)
            s[i] = QChar(u16());
        return s;
    }
    QByteArrayView bytes(qsizetype size)
    {
        if (m_failed || size < 0 || left() < size) {
            fail();
            return {};
        }
        // A view into the input rather than a copy, usable only while the caller's bytes live.
        const QByteArrayView view = m_bytes.sliced(m_at, size);
        m_at += size;
        return view;
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    bool m_failed = false;
};

bool finiteWithin(float value, double bound)
{
    // Refuses NaN, infinities and magnitudes above bound. Negative values pass, so callers that
    // need positive ones test that separately.
    return std::isfinite(value) && std::fabs(value) <= bound;
}

void writeRun(Writer& w, const Doc::Run& run)
{
    // Field order and widths here must match readRun exactly; after the text, a run takes
    // 2+2+1+2+4+1+4+4 = 20 bytes.
    w.string(run.text);
    w.u16(run.flags);
    w.u16(run.pixelSize);
    w.u8(quint8(run.sizeAdjustment));
    w.u16(quint16(run.family));
    w.u32(run.colour);
    w.u8(run.hasColour ? 1 : 0);
    w.i32(run.link);
    w.i32(run.picture);
}

void writeBlock(Writer& w, const Doc::Block& block)
{
    w.u8(quint8(block.alignment));
    w.u8(block.headingLevel);
    w.u8(block.quoteDepth);
    w.i32(block.list);
    // preformatted sets the low bit and rule the next; readBlock refuses any other bit.
    w.u8(quint8((block.preformatted ? 1 : 0) | (block.rule ? 2 : 0)));
    w.f32(block.topMargin);
    w.f32(block.bottomMargin);
    w.f32(block.leftMargin);
    w.f32(block.rightMargin);
    w.f32(block.textIndent);
    w.u32(quint32(block.runs.size()));
    for (const Doc::Run& run : block.runs)
        writeRun(w, run);
}

// What decode() counts while it reads, against the caps.
struct Budget
{
    // Totals run over the whole document, not per block or table, so the caps bound the document
    // as a whole.
    qint64 characters = 0;
    qint64 runs = 0;
    qint64 cells = 0;
    qint64 picturePixels = 0;
};

QString malformed(const char* what)
{
    return QStringLiteral("The renderer's document is malformed (%1).").arg(QLatin1String(what));
}

// Walks the frames from the top level, checking that every frame, block and table is reached
// exactly once and that tables nest no deeper than the cap.
class StructureCheck
{
public:
    explicit StructureCheck(const Doc& doc)
        : m_doc(doc)
        , m_frameSeen(size_t(doc.frames.size()), false)
        , m_blockSeen(size_t(doc.blocks.size()), false)
        , m_tableSeen(size_t(doc.tables.size()), false)
    { }

    // A fault is any index out of range or held twice during the walk from frame 0, and then any
    // entry the walk never reached.
    const char* check()
    {
        if (const char* fault = frame(0, 0))
            return fault;
        for (const bool seen : m_frameSeen)
            if (!seen)
                return "a frame nothing holds";
        for (const bool seen : m_blockSeen)
            if (!seen)
                return "a block nothing holds";
        for (const bool seen : m_tableSeen)
            if (!seen)
                return "a table nothing holds";
        return nullptr;
    }

private:
    // depth counts the tables around the frame: a top-level table is at 1 and a table in its cell
    // at 2, so with kMaxTableDepth 3 a fourth level is refused. A frame is marked before its items
    // are visited and can be marked only once. A cell pointing back to an enclosing frame
    // therefore fails as held twice, which also bounds the recursion.
    const char* frame(qint32 index, int depth)
    {
        if (index < 0 || index >= m_doc.frames.size())
            return "a frame out of range";
        if (m_frameSeen[size_t(index)])
            return "a frame held twice";
        m_frameSeen[size_t(index)] = true;
        for (const Doc::Item& item : m_doc.frames.at(index).items) {
            if (!item.table) {
                if (item.index < 0 || item.index >= m_doc.blocks.size())
                    return "a block out of range";
                if (m_blockSeen[size_t(item.index)])
                    return "a block held twice";
                m_blockSeen[size_t(item.index)] = true;
                continue;
            }
            if (item.index < 0 || item.index >= m_doc.tables.size())
                return "a table out of range";
            if (m_tableSeen[size_t(item.index)])
                return "a table held twice";
            m_tableSeen[size_t(item.index)] = true;
            if (depth + 1 > Doc::kMaxTableDepth)
                return "tables nested too deep";
            for (const Doc::Cell& cell : m_doc.tables.at(item.index).cells)
                if (const char* fault = frame(cell.frame, depth + 1))
                    return fault;
        }
        return nullptr;
    }

    const Doc& m_doc;
    std::vector<bool> m_frameSeen;
    std::vector<bool> m_blockSeen;
    std::vector<bool> m_tableSeen;
};

const char* readRun(Reader& r, Doc::Run& run, const Doc& doc, Budget& budget)
{
    // The text is read first, and its length joins the document-wide count at once, so a run that
    // tips the total over kMaxCharacters stops the read.
    run.text = r.string(Doc::kMaxCharacters);
    budget.characters += run.text.size();
    if (budget.characters > Doc::kMaxCharacters)
        return "too much text";
    run.flags = r.u16();
    run.pixelSize = r.u16();
    run.sizeAdjustment = qint8(r.u8());
    run.family = qint16(r.u16());
    run.colour = r.u32();
    const quint8 hasColour = r.u8();
    run.hasColour = hasColour == 1;
    run.link = r.i32();
    run.picture = r.i32();
    // All fixed fields are read before one failed() check, so the range checks after it see real
    // values, not the zeros of a failed read.
    if (r.failed())
        return "a run cut short";
    if ((run.flags & ~Doc::kKnownRunFlags) != 0 || hasColour > 1)
        return "unknown run flags";
    if (run.pixelSize > Doc::kMaxPixelSize
        || std::abs(int(run.sizeAdjustment)) > Doc::kMaxSizeAdjustment)
        return "a font size out of range";
    // -1 means none for family, link and picture. Any other value must index an entry already
    // read, which is why the name tables precede the blocks.
    if (run.family < -1 || run.family >= doc.families.size())
        return "a font family out of range";
    if (run.link < -1 || run.link >= doc.links.size())
        return "a link out of range";
    if (run.picture < -1 || run.picture >= doc.pictures.size())
        return "a picture out of range";
    // A run with a picture stands for it alone and carries no text.
    if (run.picture >= 0 && !run.text.isEmpty())
        return "a picture with text";
    return nullptr;
}

const char* readBlock(Reader& r, Doc::Block& block, const Doc& doc, Budget& budget)
{
    const quint8 alignment = r.u8();
    block.headingLevel = r.u8();
    block.quoteDepth = r.u8();
    block.list = r.i32();
    const quint8 flags = r.u8();
    block.topMargin = r.f32();
    block.bottomMargin = r.f32();
    block.leftMargin = r.f32();
    block.rightMargin = r.f32();
    block.textIndent = r.f32();
    const quint32 runs = r.u32();
    if (r.failed())
        return "a block cut short";
    // Alignment is checked before the cast, so the enum can only hold one of its four values.
    if (alignment > quint8(Doc::Alignment::justify) || block.headingLevel > 6
        || block.quoteDepth > Doc::kMaxQuoteDepth || (flags & ~3) != 0)
        return "a block format out of range";
    block.alignment = Doc::Alignment(alignment);
    block.preformatted = flags & 1;
    block.rule = flags & 2;
    if (block.list < -1 || block.list >= doc.lists.size())
        return "a list out of range";
    for (const float margin : { block.topMargin, block.bottomMargin, block.leftMargin,
             block.rightMargin, block.textIndent })
        if (!finiteWithin(margin, Doc::kMaxMargin))
            return "a margin out of range";
    // runs is added to the budget before reserve(), so a claimed count can reserve at most
    // kMaxRuns entries.
    budget.runs += runs;
    if (budget.runs > Doc::kMaxRuns)
        return "too many runs";
    block.runs.reserve(qsizetype(runs));
    for (quint32 i = 0; i < runs; ++i) {
        Doc::Run run;
        if (const char* fault = readRun(r, run, doc, budget))
            return fault;
        block.runs.append(std::move(run));
    }
    return nullptr;
}

const char* readTable(Reader& r, Doc::Table& table, Budget& budget)
{
    table.rows = r.u16();
    table.columns = r.u16();
    table.border = r.u8();
    table.padding = r.f32();
    table.spacing = r.f32();
    const quint32 cells = r.u32();
    if (r.failed())
        return "a table cut short";
    // rows has no cap of its own. The grid total below bounds it, since rows × columns summed over
    // all tables may not pass kMaxTableCells.
    if (table.rows == 0 || table.columns == 0 || table.columns > Doc::kMaxTableColumns
        || table.border > 8 || !finiteWithin(table.padding, 40) || table.padding < 0
        || !finiteWithin(table.spacing, 40) || table.spacing < 0)
        return "a table format out of range";
    budget.cells += qint64(table.rows) * table.columns;
    // A table can list no more cells than grid positions, and the taken grid below stays within
    // kMaxTableCells flags.
    if (budget.cells > Doc::kMaxTableCells || cells > quint32(table.rows) * table.columns)
        return "too many table cells";
    std::vector<bool> taken(size_t(table.rows) * table.columns, false);
    table.cells.reserve(qsizetype(cells));
    for (quint32 i = 0; i < cells; ++i) {
        Doc::Cell cell;
        cell.row = r.u16();
        cell.column = r.u16();
        cell.rowSpan = r.u16();
        cell.columnSpan = r.u16();
        const quint8 header = r.u8();
        cell.frame = r.i32();
        if (r.failed())
            return "a cell cut short";
        // Spans are tested against the table before anything is marked. In a 2 × 3 table, a cell
        // at row 1, column 2 with column span 2 ends at column 4 and is refused.
        if (header > 1 || cell.rowSpan == 0 || cell.columnSpan == 0 || cell.row >= table.rows
            || cell.column >= table.columns || int(cell.row) + cell.rowSpan > table.rows
            || int(cell.column) + cell.columnSpan > table.columns)
            return "a cell outside its table";
        cell.header = header == 1;
        // Every grid position the cell covers is claimed once. A cell at row 1, column 1 spanning
        // two columns of a 3-column table claims positions 1 × 3 + 1 = 4 and 5, so a later cell at
        // row 1, column 2 overlaps. Positions that no cell covers are allowed.
        for (int y = cell.row; y < cell.row + cell.rowSpan; ++y)
            for (int x = cell.column; x < cell.column + cell.columnSpan; ++x) {
                const size_t at = size_t(y) * table.columns + size_t(x);
                if (taken[at])
                    return "cells that overlap";
                taken[at] = true;
            }
        table.cells.append(cell);
    }
    return nullptr;
}

const char* readDocument(Reader& r, Doc& doc)
{
    char magic[4] = {};
    // Fewer than four bytes fail take(), so memcmp is never reached on short input.
    if (!r.take(magic, 4) || std::memcmp(magic, kMagic, 4) != 0)
        return "not a document";
    const quint8 flags = r.u8();
    if (flags > 1)
        return "unknown document flags";
    doc.truncated = flags == 1;
    Budget budget;

    // Each count is checked against its cap before its loop. The loops stop once the reader fails,
    // and one check after the pictures reports it.
    const quint16 families = r.u16();
    if (families > Doc::kMaxFamilies)
        return "too many font families";
    for (int i = 0; i < families && !r.failed(); ++i)
        doc.families.append(r.string(Doc::kMaxNameLength));
    const quint16 links = r.u16();
    if (links > Doc::kMaxLinks)
        return "too many links";
    for (int i = 0; i < links && !r.failed(); ++i)
        doc.links.append(r.string(Doc::kMaxNameLength));
    const quint16 lists = r.u16();
    if (lists > Doc::kMaxLists)
        return "too many lists";
    for (int i = 0; i < lists && !r.failed(); ++i) {
        Doc::List list;
        const quint8 style = r.u8();
        list.depth = r.u8();
        if (style > quint8(Doc::ListStyle::upperRoman) || list.depth < 1
            || list.depth > Doc::kMaxListDepth)
            return "a list format out of range";
        list.style = Doc::ListStyle(style);
        doc.lists.append(list);
    }
    const quint16 pictures = r.u16();
    if (pictures > Doc::kMaxPictures)
        return "too many pictures";
    for (int i = 0; i < pictures && !r.failed(); ++i) {
        const int width = r.u16();
        const int height = r.u16();
        Doc::Picture picture;
        picture.shownWidth = r.f32();
        picture.shownHeight = r.f32();
        if (r.failed())
            return "a picture cut short";
        // Width and height are u16, so pixels fits easily in qint64 before the per-picture and
        // total checks. A 10 × 20 picture is 200 pixels and must be followed by 800 bytes.
        const qint64 pixels = qint64(width) * height;
        budget.picturePixels += pixels;
        if (width == 0 || height == 0 || pixels > Doc::kMaxPicturePixels
            || budget.picturePixels > Doc::kMaxTotalPicturePixels)
            return "a picture too large";
        if (!finiteWithin(picture.shownWidth, Doc::kMaxPictureSide) || picture.shownWidth <= 0
            || !finiteWithin(picture.shownHeight, Doc::kMaxPictureSide) || picture.shownHeight <= 0)
            return "a picture's size out of range";
        const QByteArrayView pixelsBytes = r.bytes(pixels * 4);
        if (r.failed())
            return "a picture cut short";
        QImage image(width, height, QImage::Format_ARGB32);
        // A null image means the allocation was refused. The rows are copied one at a time through
        // scanLine(), so the image's own line stride is respected.
        if (image.isNull())
            return "a picture that cannot be held";
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), pixelsBytes.data() + qsizetype(y) * width * 4,
                size_t(width) * 4);
        picture.image = std::move(image);
        doc.pictures.append(std::move(picture));
    }
    if (r.failed())
        return "the tables of names cut short";

    // Blocks come after all four name tables so readRun and readBlock can check indices against
    // them. Tables index only frames, which StructureCheck checks at the end.
    const quint32 blocks = r.u32();
    if (r.failed() || blocks > quint32(Doc::kMaxBlocks))
        return "too many blocks";
    doc.blocks.reserve(qsizetype(blocks));
    for (quint32 i = 0; i < blocks; ++i) {
        Doc::Block block;
        if (const char* fault = readBlock(r, block, doc, budget))
            return fault;
        doc.blocks.append(std::move(block));
    }
    const quint32 tables = r.u32();
    if (r.failed() || tables > quint32(Doc::kMaxTables))
        return "too many tables";
    for (quint32 i = 0; i < tables; ++i) {
        Doc::Table table;
        if (const char* fault = readTable(r, table, budget))
            return fault;
        doc.tables.append(std::move(table));
    }
    // One frame for the top level and one for each cell at most.
    const quint32 frames = r.u32();
    // Zero frames is refused because frame 0 is where plainText() and the structure check start.
    if (r.failed() || frames == 0 || frames > quint32(1 + Doc::kMaxTableCells))
        return "too many frames";
    // A default-constructed document already holds one empty frame; clearing it keeps frame
    // indices matching the encoded order.
    doc.frames.clear();
    qint64 items = 0;
    for (quint32 i = 0; i < frames; ++i) {
        Doc::Frame frame;
        const quint32 count = r.u32();
        items += count;
        // Every block and table is held exactly once, so the item total may not exceed blocks +
        // tables. It is checked as each frame's count is read, before its items.
        if (r.failed() || items > qint64(blocks) + tables)
            return "too many items";
        for (quint32 k = 0; k < count; ++k) {
            Doc::Item item;
            const quint8 kind = r.u8();
            item.index = r.i32();
            if (r.failed() || kind > 1)
                return "an item cut short";
            item.table = kind == 1;
            frame.items.append(item);
        }
        doc.frames.append(std::move(frame));
    }
    // Trailing bytes refuse the document, so a valid encoding has exactly one length.
    if (r.left() != 0)
        return "bytes after the document";
    return StructureCheck(doc).check();
}

// Items in a frame are separated by a newline at the top level and by a space inside a cell. Cells
// of one table row are separated by a tab, and rows like items. A top-level table with cells a and
// b in row 0 and c in row 1 yields a, tab, b, newline, c.
void appendFramePlainText(const Doc& doc, qint32 index, QString& out, bool inCell)
{
    bool first = true;
    for (const Doc::Item& item : doc.frames.at(index).items) {
        if (!first)
            out.append(inCell ? u' ' : u'\n');
        first = false;
        if (!item.table) {
            for (const Doc::Run& run : doc.blocks.at(item.index).runs)
                out.append(run.text);
            continue;
        }
        const Doc::Table& table = doc.tables.at(item.index);
        // row starts at -1 so the first cell gets no separator; the one before the table came from
        // the item loop.
        int row = -1;
        for (const Doc::Cell& cell : table.cells) {
            if (row >= 0)
                out.append(cell.row != row ? (inCell ? u' ' : u'\n') : u'\t');
            row = cell.row;
            appendFramePlainText(doc, cell.frame, out, true);
        }
    }
}

} // namespace

// Writes fields in exactly the order readDocument reads them. Counts go out as u16 or u32, so
// decode() accepts the result only when the document is within the caps.
QByteArray BoundedRichDocument::encode() const
{
    Writer w;
    w.raw(kMagic, 4);
    w.u8(truncated ? 1 : 0);
    w.u16(quint16(families.size()));
    for (const QString& family : families)
        w.string(family);
    w.u16(quint16(links.size()));
    for (const QString& link : links)
        w.string(link);
    w.u16(quint16(lists.size()));
    for (const List& list : lists) {
        w.u8(quint8(list.style));
        w.u8(list.depth);
    }
    w.u16(quint16(pictures.size()));
    for (const Picture& picture : pictures) {
        // Pictures are converted to ARGB32 so that each row is width × 4 bytes, the size the
        // reader expects.
        const QImage image = picture.image.convertToFormat(QImage::Format_ARGB32);
        w.u16(quint16(image.width()));
        w.u16(quint16(image.height()));
        w.f32(picture.shownWidth);
        w.f32(picture.shownHeight);
        for (int y = 0; y < image.height(); ++y)
            w.raw(reinterpret_cast<const char*>(image.constScanLine(y)),
                qsizetype(image.width()) * 4);
    }
    w.u32(quint32(blocks.size()));
    for (const Block& block : blocks)
        writeBlock(w, block);
    w.u32(quint32(tables.size()));
    for (const Table& table : tables) {
        w.u16(table.rows);
        w.u16(table.columns);
        w.u8(table.border);
        w.f32(table.padding);
        w.f32(table.spacing);
        w.u32(quint32(table.cells.size()));
        for (const Cell& cell : table.cells) {
            w.u16(cell.row);
            w.u16(cell.column);
            w.u16(cell.rowSpan);
            w.u16(cell.columnSpan);
            w.u8(cell.header ? 1 : 0);
            w.i32(cell.frame);
        }
    }
    w.u32(quint32(frames.size()));
    for (const Frame& frame : frames) {
        w.u32(quint32(frame.items.size()));
        for (const Item& item : frame.items) {
            w.u8(item.table ? 1 : 0);
            w.i32(item.index);
        }
    }
    return w.take();
}

Result<BoundedRichDocument, QString> BoundedRichDocument::decode(QByteArrayView bytes)
{
    // An oversized input is refused before a single field is read.
    if (bytes.size() > kMaxEncodedBytes)
        return Result<BoundedRichDocument, QString>::failure(malformed("too large"));
    Reader reader(bytes);
    BoundedRichDocument doc;
    doc.frames.clear();
    if (const char* fault = readDocument(reader, doc))
        return Result<BoundedRichDocument, QString>::failure(malformed(fault));
    return doc;
}

QString BoundedRichDocument::plainText() const
{
    QString text;
    // frames is empty only if a caller emptied it; a decoded document has at least frame 0.
    if (!frames.isEmpty())
        appendFramePlainText(*this, 0, text, false);
    return text;
}

int BoundedRichDocument::characterCount() const
{
    // Counts the text of every block, including blocks in table cells; picture runs add nothing
    // because their text is empty. For a decoded document the total is at most kMaxCharacters, so
    // the int cast holds it.
    qint64 count = 0;
    for (const Block& block : blocks)
        for (const Run& run : block.runs)
            count += run.text.size();
    return int(count);
}
