/*
 * Turns HTML bytes into a BoundedRichDocument in one pass: HtmlTokenizer decodes and tokenizes the
 * bytes and feeds startTag, endTag and text to a Flattening sink. The sink keeps a stack of open
 * elements. Each entry carries the character and block style its text gets, inherited from its
 * parent and then changed by the element table, the element's attributes and its inline style.
 * Blocks, lists, quotes and table parts become calls on RichDocumentBuilder. Elements leave the
 * stack only through popTo, so each table, row, cell or block gets its closing call, and finish
 * closes all but the root before the builder's document is taken.
 */
#include "Render/Child/HtmlFlattener.h"

#include "Render/Child/RichDocumentBuilder.h"
#include "Utils/HtmlTokenizer.h"

#include <QColor>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

using Doc = BoundedRichDocument;
using CharStyle = RichDocumentBuilder::CharStyle;
using BlockStyle = RichDocumentBuilder::BlockStyle;

// How an element is treated: which builder calls open and close it, whether its text is shown, and
// which kinds stop closeImplied's search.
enum class Kind {
    inlineElement,
    block, // starts and ends a block of its own
    listContainer, // ul, ol
    listItem,
    quote,
    pre,
    table,
    row,
    cell,
    hidden, // title, template, and what a head holds
    transparent, // thead, tbody, tfoot, colgroup: nothing of their own
};

// Table entry for one element name; headingLevel 0 means the element is not a heading.
struct ElementInfo
{
    Kind kind = Kind::inlineElement;
    double topMargin = 0;
    double bottomMargin = 0;
    int headingLevel = 0;
};

// Built once, on the first call. The lookup is exact, so a name matches only as spelled here;
// names not listed become inline elements with no format of their own.
const QHash<QString, ElementInfo>& elements()
{
    static const QHash<QString, ElementInfo> table = [] {
        QHash<QString, ElementInfo> t;
        for (const char* name : { "div", "address", "article", "aside", "caption", "center",
                 "details", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form",
                 "header", "main", "nav", "section", "summary", "body", "html", "legend" })
            t.insert(QLatin1String(name), { Kind::block, 0, 0, 0 });
        t.insert(QStringLiteral("p"), { Kind::block, 12, 12, 0 });
        t.insert(QStringLiteral("dd"), { Kind::block, 0, 0, 0 });
        // Besides the margins, the heading level sets the text size in startTag as 4 minus the
        // level, so h1 gets +3, h4 gets 0 and h6 gets -2.
        t.insert(QStringLiteral("h1"), { Kind::block, 18, 12, 1 });
        t.insert(QStringLiteral("h2"), { Kind::block, 16, 12, 2 });
        t.insert(QStringLiteral("h3"), { Kind::block, 14, 12, 3 });
        t.insert(QStringLiteral("h4"), { Kind::block, 12, 12, 4 });
        t.insert(QStringLiteral("h5"), { Kind::block, 12, 4, 5 });
        t.insert(QStringLiteral("h6"), { Kind::block, 12, 4, 6 });
        t.insert(QStringLiteral("ul"), { Kind::listContainer, 0, 0, 0 });
        t.insert(QStringLiteral("ol"), { Kind::listContainer, 0, 0, 0 });
        t.insert(QStringLiteral("menu"), { Kind::listContainer, 0, 0, 0 });
        t.insert(QStringLiteral("li"), { Kind::listItem, 0, 0, 0 });
        t.insert(QStringLiteral("blockquote"), { Kind::quote, 12, 12, 0 });
        t.insert(QStringLiteral("pre"), { Kind::pre, 12, 12, 0 });
        t.insert(QStringLiteral("table"), { Kind::table, 0, 0, 0 });
        t.insert(QStringLiteral("tr"), { Kind::row, 0, 0, 0 });
        t.insert(QStringLiteral("td"), { Kind::cell, 0, 0, 0 });
        t.insert(QStringLiteral("th"), { Kind::cell, 0, 0, 0 });
        // Hidden elements are still pushed, so their end tags match; their text and everything
        // nested in them is dropped, because Open::hidden is inherited.
        for (const char* name : { "title", "template", "head", "noscript", "iframe", "object",
                 "svg", "math", "select", "datalist", "noembed", "noframes" })
            t.insert(QLatin1String(name), { Kind::hidden, 0, 0, 0 });
        // startTag returns for these before pushing anything, so their end tags find no entry and
        // change nothing.
        for (const char* name : { "thead", "tbody", "tfoot", "colgroup" })
            t.insert(QLatin1String(name), { Kind::transparent, 0, 0, 0 });
        return t;
    }();
    return table;
}

// Elements that never have content or an end tag.
const QSet<QString>& voidElements()
{
    // Never pushed, so no end tag is awaited for them; br, hr and img are handled in startTag
    // before this set is consulted.
    static const QSet<QString> names { QStringLiteral("area"), QStringLiteral("base"),
        QStringLiteral("br"), QStringLiteral("col"), QStringLiteral("embed"), QStringLiteral("hr"),
        QStringLiteral("img"), QStringLiteral("input"), QStringLiteral("link"),
        QStringLiteral("meta"), QStringLiteral("param"), QStringLiteral("source"),
        QStringLiteral("track"), QStringLiteral("wbr"), QStringLiteral("keygen") };
    return names;
}

// Character formats the elements themselves carry.
void applyElementFormat(const QString& name, CharStyle& c)
{
    // At most one branch applies to a name. big and small step the inherited size by one, and sub
    // and sup each clear the other.
    if (name == u"b" || name == u"strong" || name == u"th")
        c.flags |= Doc::bold;
    else if (name == u"i" || name == u"em" || name == u"cite" || name == u"var" || name == u"dfn"
        || name == u"address")
        c.flags |= Doc::italic;
    else if (name == u"u" || name == u"ins")
        c.flags |= Doc::underline;
    else if (name == u"s" || name == u"strike" || name == u"del")
        c.flags |= Doc::strike;
    else if (name == u"code" || name == u"tt" || name == u"kbd" || name == u"samp"
        || name == u"pre")
        c.flags |= Doc::monospace;
    else if (name == u"big")
        c.sizeAdjustment = qint8(c.sizeAdjustment + 1);
    else if (name == u"small")
        c.sizeAdjustment = qint8(c.sizeAdjustment - 1);
    else if (name == u"sub")
        c.flags = quint16((c.flags & ~Doc::superscript) | Doc::subscript);
    else if (name == u"sup")
        c.flags = quint16((c.flags & ~Doc::subscript) | Doc::superscript);
}

// Rejects text that is not a number, and also infinities and NaN, so "1e999" gives no value.
std::optional<double> number(QStringView text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A keyword sets an absolute size step from -3 to 3. px is rounded, and pt is converted at 4/3, so
// "12pt" gives 16. Results below 1, unparsable numbers, em and % all leave the size unchanged, and
// sizes above kMaxPixelSize are clamped to it.
void applyFontSize(QStringView value, CharStyle& c)
{
    static const QHash<QString, int> keywords { { QStringLiteral("xx-small"), -3 },
        { QStringLiteral("x-small"), -2 }, { QStringLiteral("small"), -1 },
        { QStringLiteral("medium"), 0 }, { QStringLiteral("large"), 1 },
        { QStringLiteral("x-large"), 2 }, { QStringLiteral("xx-large"), 3 } };
    const QString v = value.trimmed().toString().toLower();
    if (const auto keyword = keywords.constFind(v); keyword != keywords.constEnd()) {
        c.sizeAdjustment = qint8(*keyword);
        return;
    }
    double pixels = 0;
    if (v.endsWith(u"px")) {
        pixels = number(QStringView(v).chopped(2)).value_or(0);
    } else if (v.endsWith(u"pt")) {
        pixels = number(QStringView(v).chopped(2)).value_or(0) * 4.0 / 3.0;
    } else {
        return; // relative sizes keep the size in force
    }
    if (pixels >= 1)
        c.pixelSize = quint16(std::min<double>(std::round(pixels), Doc::kMaxPixelSize));
}

// Any unknown word, such as "inherit", returns the fallback, which keeps the alignment already in
// force.
Doc::Alignment alignmentOf(QStringView value, Doc::Alignment fallback)
{
    const QString v = value.trimmed().toString().toLower();
    if (v == u"center" || v == u"middle")
        return Doc::Alignment::centre;
    if (v == u"right" || v == u"end")
        return Doc::Alignment::right;
    if (v == u"justify")
        return Doc::Alignment::justify;
    if (v == u"left" || v == u"start")
        return Doc::Alignment::left;
    return fallback;
}

// An invalid colour leaves both colour and hasColour untouched, so the inherited colour stays.
void applyColour(QStringView value, CharStyle& c)
{
    const QColor colour = QColor::fromString(value.trimmed());
    if (colour.isValid()) {
        c.colour = colour.rgba();
        c.hasColour = true;
    }
}

// The few declarations of an inline style that change how text reads.
void applyStyle(const QString& style, CharStyle& c, BlockStyle& b, RichDocumentBuilder& builder)
{
    // The split on ';' ignores quotes and parentheses. A declaration with no colon, or with
    // nothing before the colon, is skipped.
    for (const QStringView declaration : QStringView(style).split(u';')) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon <= 0)
            continue;
        const QString property = declaration.first(colon).trimmed().toString().toLower();
        QStringView value = declaration.sliced(colon + 1).trimmed();
        // Strips the 10 characters of "!important", which has no further effect here.
        if (value.endsWith(u"!important", Qt::CaseInsensitive))
            value = value.chopped(10).trimmed();
        const QString lower = value.toString().toLower();
        if (property == u"font-weight") {
            // toInt gives 0 for keywords, so only numeric weights reach the range tests: 700 sets
            // bold, 400 clears it, and 0 does neither.
            const int weight = lower.toInt();
            if (lower == u"bold" || lower == u"bolder" || weight >= 600)
                c.flags |= Doc::bold;
            else if (lower == u"normal" || lower == u"lighter" || (weight > 0 && weight < 600))
                c.flags &= quint16(~Doc::bold);
        } else if (property == u"font-style") {
            if (lower == u"italic" || lower == u"oblique")
                c.flags |= Doc::italic;
            else if (lower == u"normal")
                c.flags &= quint16(~Doc::italic);
        } else if (property == u"text-decoration" || property == u"text-decoration-line") {
            // Both values are tested on their own, so "underline line-through" sets both flags;
            // only "none" clears them.
            if (lower.contains(u"underline"))
                c.flags |= Doc::underline;
            if (lower.contains(u"line-through"))
                c.flags |= Doc::strike;
            if (lower == u"none")
                c.flags &= quint16(~(Doc::underline | Doc::strike));
        } else if (property == u"font-size") {
            applyFontSize(value, c);
        } else if (property == u"font-family") {
            // Only the first family counts, with its quotes removed: "'Courier New', monospace"
            // passes Courier New to the builder, and only a first family named monospace sets the
            // flag.
            const QString first
                = value.split(u',').value(0).trimmed().toString().remove(u'"').remove(u'\'');
            if (first.compare(u"monospace", Qt::CaseInsensitive) == 0)
                c.flags |= Doc::monospace;
            else
                c.family = builder.family(first);
        } else if (property == u"color") {
            applyColour(value, c);
        } else if (property == u"text-align") {
            b.alignment = alignmentOf(value, b.alignment);
        } else if (property == u"vertical-align") {
            if (lower == u"sub")
                c.flags = quint16((c.flags & ~Doc::superscript) | Doc::subscript);
            else if (lower == u"super")
                c.flags = quint16((c.flags & ~Doc::subscript) | Doc::superscript);
        }
    }
}

// Keeps at most 9 characters, so the leading digits always fit in an int. "3x" gives 3, while "",
// "0" and "-2" all give 1.
int spanOf(const HtmlAttributes& attributes, QStringView name)
{
    bool ok = false;
    // A browser reads the leading digits; anything huge is clamped by the builder.
    const QString text = attributes.value(name).trimmed().left(9);
    qsizetype digits = 0;
    while (digits < text.size() && text.at(digits).isDigit())
        ++digits;
    const int value = text.left(digits).toInt(&ok);
    return ok && value > 0 ? value : 1;
}

// An ol type is matched with case, so "a" and "A" differ. ul and menu types are matched without
// case.
Doc::ListStyle listStyleOf(const QString& element, const HtmlAttributes& attributes, int depth)
{
    const QString type = attributes.value(u"type");
    if (element == u"ol") {
        if (type == u"a")
            return Doc::ListStyle::lowerAlpha;
        if (type == u"A")
            return Doc::ListStyle::upperAlpha;
        if (type == u"i")
            return Doc::ListStyle::lowerRoman;
        if (type == u"I")
            return Doc::ListStyle::upperRoman;
        return Doc::ListStyle::decimal;
    }
    const QString lower = type.toLower();
    if (lower == u"circle")
        return Doc::ListStyle::circle;
    if (lower == u"square")
        return Doc::ListStyle::square;
    if (lower == u"disc")
        return Doc::ListStyle::disc;
    // Nested lists take the next marker, as browsers draw them.
    switch ((depth - 1) % 3) {
    case 1:
        return Doc::ListStyle::circle;
    case 2:
        return Doc::ListStyle::square;
    default:
        return Doc::ListStyle::disc;
    }
}

// m_stack[0] is a root entry with default styles that popTo never removes, so top() always has an
// element to return.
class Flattening : public HtmlTokenSink
{
public:
    Flattening() { m_stack.reserve(HtmlFlattener::kMaxOpenElements); }

    // Order matters here: void and special elements return early, implied closes happen before the
    // depth check, and the inherited styles are copied before the element's own format, attributes
    // and style are applied, in that order.
    void startTag(QStringView tag, const HtmlAttributes& attributes, bool) override
    {
        const QString name = tag.toString();
        if (name == u"br") {
            if (visible())
                m_builder.appendText(QString(QChar::LineSeparator), top().chars);
            // Whitespace pending before the break is dropped instead of being written at the end
            // of the line.
            m_space = false;
            return;
        }
        if (name == u"hr") {
            if (visible())
                m_builder.appendRule();
            return;
        }
        if (name == u"img") {
            // Nothing named is loaded; what it stood for reads in its place.
            const QString alt = attributes.value(u"alt").simplified();
            // Goes through appendText, so the alt text is joined to the text around it with the
            // same space handling.
            if (visible() && !alt.isEmpty())
                appendText(alt);
            return;
        }
        if (voidElements().contains(name))
            return;
        const auto found = elements().constFind(name);
        const ElementInfo info = found == elements().constEnd() ? ElementInfo() : *found;
        if (info.kind == Kind::transparent)
            return;
        // body ends the head state but goes on as an ordinary block. head only sets the state and
        // is not pushed, so everything up to </head> or <body> is hidden.
        if (name == u"body")
            m_inHead = false;
        if (name == u"head") {
            m_inHead = true;
            return;
        }
        // White space before an inline element belongs to the text before it; before a block
        // it goes.
        if (info.kind == Kind::inlineElement)
            flushSpace();
        else
            m_space = false;
        // Runs even when the stack is full, so a <p> or <li> past the depth limit still closes its
        // predecessor.
        closeImplied(name, info);
        if (int(m_stack.size()) >= HtmlFlattener::kMaxOpenElements)
            return; // too deep: no format of its own, its text joins the block in hand

        Open open;
        open.name = name;
        open.kind = info.kind;
        open.chars = top().chars;
        open.block = top().block;
        open.listDepth = top().listDepth;
        open.list = top().list;
        open.hidden = top().hidden || info.kind == Kind::hidden;
        // The margins of a block are its own; the rest is inherited.
        open.block.topMargin = info.topMargin;
        open.block.bottomMargin = info.bottomMargin;
        open.block.leftMargin = 0;
        open.block.rightMargin = 0;
        open.block.textIndent = 0;
        applyElementFormat(name, open.chars);
        // A heading sets its level, bold and size step. Any other non-inline element clears the
        // level, and inline elements keep it, so a span in an h2 still belongs to the heading.
        if (info.headingLevel > 0) {
            open.block.headingLevel = info.headingLevel;
            open.chars.flags |= Doc::bold;
            open.chars.sizeAdjustment = qint8(4 - info.headingLevel);
        } else if (info.kind != Kind::inlineElement) {
            open.block.headingLevel = 0;
        }
        if (name == u"a") {
            const QString href = attributes.value(u"href");
            // Only an anchor with a non-empty href gets a link and underline; a bare <a> changes
            // nothing.
            if (!href.isEmpty()) {
                open.chars.link = m_builder.link(href);
                open.chars.flags |= Doc::underline;
            }
        } else if (name == u"font") {
            if (attributes.contains(u"size")) {
                bool ok = false;
                const QString size = attributes.value(u"size").trimmed();
                const int value = size.toInt(&ok);
                // A signed size is used as a step directly, so "+2" gives 2. A plain size is
                // clamped to 1 to 7 and shifted, so "5" gives 2 and "9" gives 4.
                if (ok)
                    open.chars.sizeAdjustment = qint8(size.startsWith(u'+') || size.startsWith(u'-')
                            ? value
                            : std::clamp(value, 1, 7) - 3);
            }
            if (attributes.contains(u"face"))
                open.chars.family
                    = m_builder.family(attributes.value(u"face").split(u',').value(0));
            if (attributes.contains(u"color"))
                applyColour(attributes.value(u"color"), open.chars);
        } else if (name == u"center") {
            open.block.alignment = Doc::Alignment::centre;
        } else if (name == u"dd") {
            open.block.leftMargin = 30;
        }
        // align is read after the element's defaults and style after align, so a style's
        // text-align wins over both.
        if (attributes.contains(u"align") && info.kind != Kind::inlineElement)
            open.block.alignment = alignmentOf(attributes.value(u"align"), open.block.alignment);
        if (attributes.contains(u"style"))
            applyStyle(attributes.value(u"style"), open.chars, open.block, m_builder);

        switch (info.kind) {
        case Kind::inlineElement:
        case Kind::hidden:
        case Kind::transparent:
            break;
        case Kind::block:
            m_builder.requestBlock(open.block);
            break;
        case Kind::pre:
            open.block.preformatted = true;
            m_builder.requestBlock(open.block);
            // Tells appendText to drop one newline that directly follows <pre>.
            m_skipNewline = true;
            break;
        case Kind::quote:
            open.block.quoteDepth = std::min(open.block.quoteDepth + 1, Doc::kMaxQuoteDepth);
            m_builder.requestBlock(open.block);
            break;
        case Kind::listContainer:
            open.listDepth = std::min(open.listDepth + 1, Doc::kMaxListDepth);
            // The container itself is not a list block (list -1); its items find the new list
            // through the inherited Open::list.
            open.list
                = m_builder.newList(listStyleOf(name, attributes, open.listDepth), open.listDepth);
            open.block.list = -1;
            m_builder.requestBlock(open.block);
            break;
        case Kind::listItem:
            // An li outside any list inherits -1 from the root and so joins no list.
            open.block.list = open.list;
            m_builder.requestBlock(open.block);
            break;
        case Kind::table:
            // The table's content starts from default block styles, so outer margins, quotes and
            // alignment do not reach its cells. A non-numeric border or cellpadding counts as 0;
            // when the attributes are absent, padding defaults to 1 and spacing to 2.
            open.block = BlockStyle();
            m_builder.startTable(attributes.value(u"border").toInt(),
                attributes.contains(u"cellpadding") ? attributes.value(u"cellpadding").toDouble()
                                                    : 1.0,
                attributes.contains(u"cellspacing") ? attributes.value(u"cellspacing").toDouble()
                                                    : 2.0);
            break;
        case Kind::row:
            m_builder.startRow();
            break;
        case Kind::cell:
            open.block.list = -1;
            open.block.quoteDepth = 0;
            // This runs after align and style are applied, so a th without an align attribute is
            // centred even if its style set text-align.
            if (name == u"th" && !attributes.contains(u"align"))
                open.block.alignment = Doc::Alignment::centre;
            m_builder.startCell(
                spanOf(attributes, u"rowspan"), spanOf(attributes, u"colspan"), name == u"th");
            m_builder.requestBlock(open.block);
            break;
        }
        m_stack.push_back(std::move(open));
    }

    void endTag(QStringView tag) override
    {
        const QString name = tag.toString();
        if (name == u"head") {
            m_inHead = false;
            return;
        }
        if (name == u"br") {
            // An end tag </br> makes a line break, the same as <br>.
            startTag(tag, HtmlAttributes(), true);
            return;
        }
        // The nearest open element of that name, within the bounded stack; a table's end tag
        // does not reach out of it, nor a cell's out of its table.
        for (qsizetype i = qsizetype(m_stack.size()) - 1; i >= 1; --i) {
            const Open& open = m_stack.at(size_t(i));
            if (open.name == name) {
                // At an inline end, pending whitespace is written in the inner element's style
                // before it closes; at a block end it is dropped.
                if (open.kind == Kind::inlineElement)
                    flushSpace();
                else
                    m_space = false;
                popTo(i);
                return;
            }
            if (open.kind == Kind::table)
                return;
        }
    }

    void text(QStringView characters) override
    {
        // Text inside hidden elements or the head is dropped before any whitespace handling, so it
        // leaves no pending space.
        if (!visible())
            return;
        appendText(characters);
    }

    BoundedRichDocument finish()
    {
        // Closes every open element above the root, so unclosed tables, rows and cells still get
        // their end calls before the builder finishes.
        popTo(1);
        return m_builder.finish();
    }

private:
    // One entry per open element. chars and block are the styles its text gets, list is the index
    // newList returned (-1 for none), and listDepth is already clamped.
    struct Open
    {
        QString name;
        Kind kind = Kind::inlineElement;
        CharStyle chars;
        BlockStyle block;
        int listDepth = 0;
        qint32 list = -1;
        bool hidden = false;
    };

    const Open& top() const { return m_stack.back(); }
    bool visible() const { return !top().hidden && !m_inHead; }

    // Writes one space for pending whitespace unless the builder is at a block start or just after
    // a space, so blocks never begin with a space and spaces never double.
    void flushSpace()
    {
        if (m_space && visible() && !m_builder.atBlockStartOrSpace())
            m_builder.appendText(u" ", top().chars);
        m_space = false;
    }

    void appendText(QStringView characters)
    {
        const Open& open = top();
        QString out;
        out.reserve(characters.size());
        // Preformatted text keeps every character except CR and turns each newline into a line
        // separator.
        if (open.block.preformatted) {
            for (const QChar c : characters) {
                // The flag is cleared by the first character, whatever it is, so only a newline
                // directly after <pre> is skipped.
                if (m_skipNewline) {
                    m_skipNewline = false;
                    if (c == u'\n')
                        continue;
                }
                if (c == u'\r')
                    continue;
                out.append(c == u'\n' ? QChar(QChar::LineSeparator) : c);
            }
        } else {
            // Runs of whitespace collapse to one space, written only before the next visible
            // character. Trailing whitespace stays pending in m_space across calls: "  a \n b " at
            // a block start gives "a b" with m_space set.
            bool space = m_space;
            for (const QChar c : characters) {
                if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
                    space = true;
                    continue;
                }
                // The first character checks the builder's state; later ones follow a character
                // already in out, so they always get the space.
                if (space && (out.isEmpty() ? !m_builder.atBlockStartOrSpace() : true))
                    out.append(u' ');
                space = false;
                out.append(c);
            }
            m_space = space;
        }
        m_builder.appendText(out, open.chars);
    }

    // Ends what a start tag ends by itself: a paragraph at the next block, a list item at the
    // next item, a cell at the next cell or row, a row at the next row.
    void closeImplied(const QString& name, const ElementInfo& info)
    {
        // Walks down from the top and pops the first target it finds, together with everything
        // above it. It gives up at a boundary kind, so a <p> in a cell never closes a paragraph
        // outside the table.
        auto closeNearest = [&](std::initializer_list<const char16_t*> targets,
                                std::initializer_list<Kind> boundaries) {
            for (qsizetype i = qsizetype(m_stack.size()) - 1; i >= 1; --i) {
                const Open& open = m_stack.at(size_t(i));
                for (const char16_t* target : targets)
                    if (open.name == QStringView(target)) {
                        popTo(i);
                        return;
                    }
                if (std::find(boundaries.begin(), boundaries.end(), open.kind) != boundaries.end())
                    return;
            }
        };
        const bool blockLevel = info.kind != Kind::inlineElement && info.kind != Kind::hidden
            && info.kind != Kind::transparent;
        // Any block-level start except a row or cell closes an open paragraph: in "<p>a<ul>" the
        // list starts after the paragraph, not inside it.
        if (blockLevel && info.kind != Kind::row && info.kind != Kind::cell)
            closeNearest({ u"p" }, { Kind::table, Kind::cell, Kind::listItem, Kind::quote });
        if (info.headingLevel > 0)
            closeNearest({ u"h1", u"h2", u"h3", u"h4", u"h5", u"h6" },
                { Kind::table, Kind::cell, Kind::listItem, Kind::quote });
        // A list container is a boundary, so an li in a nested list does not close the outer
        // list's item.
        if (info.kind == Kind::listItem)
            closeNearest({ u"li" }, { Kind::listContainer, Kind::table, Kind::cell });
        if (name == u"dt" || name == u"dd")
            closeNearest({ u"dt", u"dd" }, { Kind::table, Kind::cell });
        // A new cell closes the previous one in its row. A new row closes the previous row, and
        // popTo ends that row's open cells before it.
        if (info.kind == Kind::cell)
            closeNearest({ u"td", u"th" }, { Kind::row, Kind::table });
        if (info.kind == Kind::row)
            closeNearest({ u"tr" }, { Kind::table });
    }

    // Closes the elements from the top of the stack down to index (inclusive).
    void popTo(qsizetype index)
    {
        // The index is inclusive, and the size check keeps the root even when the index is 0.
        while (qsizetype(m_stack.size()) > index && m_stack.size() > 1) {
            // Moved out before popping, so top() below is already the enclosing element.
            const Open open = std::move(m_stack.back());
            m_stack.pop_back();
            switch (open.kind) {
            case Kind::table:
                m_builder.endTable();
                break;
            case Kind::row:
                m_builder.endRow();
                break;
            case Kind::cell:
                m_builder.endCell();
                break;
            case Kind::block:
            case Kind::pre:
            case Kind::quote:
            case Kind::listItem:
            case Kind::listContainer:
                // The text after it starts a block of the enclosing element's style.
                m_builder.requestBlock(top().block);
                break;
            case Kind::inlineElement:
            case Kind::hidden:
            case Kind::transparent:
                break;
            }
        }
    }

    RichDocumentBuilder m_builder;
    // Starts with only the root entry, which holds the default styles.
    std::vector<Open> m_stack { Open() };
    bool m_inHead = false;
    // Set when whitespace has been seen but not yet written; flushSpace or the next visible
    // character writes it.
    bool m_space = false;
    bool m_skipNewline = false;
};

} // namespace

// Each call uses a fresh sink, so no state carries over between documents.
BoundedRichDocument HtmlFlattener::flatten(const QByteArray& html)
{
    Flattening flattening;
    HtmlTokenizer::tokenize(HtmlTokenizer::decode(html), flattening);
    return flattening.finish();
}
