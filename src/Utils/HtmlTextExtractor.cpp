#include "Utils/HtmlTextExtractor.h"

#include <QByteArray>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

namespace {

// Elements that start and end a line of their own.
const QSet<QByteArray> kBlockElements { "address", "article", "aside", "blockquote", "caption",
    "dd", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3",
    "h4", "h5", "h6", "header", "hr", "li", "main", "nav", "ol", "p", "pre", "section", "table",
    "td", "th", "tr", "ul" };

// Elements whose content is never shown.
const QSet<QByteArray> kHiddenElements { "head", "script", "style", "template", "title" };

struct Extraction
{
    QString text;
    int hiddenDepth = 0;
    int preDepth = 0;
    bool pendingSpace = false;
    bool pendingBreak = false;

    void breakLine()
    {
        pendingBreak = true;
        pendingSpace = false;
    }

    void append(const QString& characters)
    {
        for (const QChar c : characters) {
            if (preDepth == 0
                && (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f')) {
                pendingSpace = true;
                continue;
            }
            if (pendingBreak) {
                if (!text.isEmpty() && !text.endsWith(u'\n'))
                    text += u'\n';
            } else if (pendingSpace && !text.isEmpty() && !text.endsWith(u'\n')) {
                text += u' ';
            }
            pendingBreak = false;
            pendingSpace = false;
            // A non-breaking space is shown as a space, and never collapsed.
            text += c == QChar(0x00A0) ? QChar(u' ') : c;
        }
    }
};

Extraction& state(void* context)
{
    return *static_cast<Extraction*>(context);
}

QByteArray lowerName(const xmlChar* name)
{
    return QByteArray(reinterpret_cast<const char*>(name)).toLower();
}

void startElement(void* context, const xmlChar* name, const xmlChar**)
{
    Extraction& s = state(context);
    const QByteArray element = lowerName(name);
    if (kHiddenElements.contains(element)) {
        ++s.hiddenDepth;
        return;
    }
    if (element == "br") {
        if (s.hiddenDepth == 0) {
            s.text += u'\n';
            s.pendingSpace = false;
            s.pendingBreak = false;
        }
        return;
    }
    if (element == "pre")
        ++s.preDepth;
    if (kBlockElements.contains(element))
        s.breakLine();
}

void endElement(void* context, const xmlChar* name)
{
    Extraction& s = state(context);
    const QByteArray element = lowerName(name);
    if (kHiddenElements.contains(element)) {
        if (s.hiddenDepth > 0)
            --s.hiddenDepth;
        return;
    }
    if (element == "pre" && s.preDepth > 0)
        --s.preDepth;
    if (kBlockElements.contains(element))
        s.breakLine();
}

void characters(void* context, const xmlChar* bytes, int length)
{
    Extraction& s = state(context);
    if (s.hiddenDepth > 0)
        return;
    s.append(QString::fromUtf8(reinterpret_cast<const char*>(bytes), length));
}

// libxml2 reports problems of the input through these; a clipboard's HTML is often sloppy and
// nothing of it is worth a log line.
void ignoreMessage(void*, const char*, ...)
{ }

} // namespace

namespace HtmlTextExtractor {

QString plainText(const QString& html)
{
    const QByteArray utf8 = html.toUtf8();
    if (utf8.isEmpty())
        return {};

    htmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.startElement = startElement;
    handler.endElement = endElement;
    handler.characters = characters;
    handler.cdataBlock = characters;
    handler.ignorableWhitespace = characters;
    handler.warning = ignoreMessage;
    handler.error = ignoreMessage;

    Extraction extraction;
    htmlParserCtxtPtr context = htmlCreatePushParserCtxt(
        &handler, &extraction, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
    if (!context)
        return {};
    // The text is already decoded; a meta charset must not re-decode it. HUGE lifts the
    // nesting limit, beyond which the parser would drop the rest of the document.
    htmlCtxtUseOptions(context,
        HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
            | HTML_PARSE_IGNORE_ENC | XML_PARSE_HUGE);
    // Fed in pieces: one call with the whole input would hold all of it in the parser's
    // buffer a second time.
    constexpr qsizetype kPiece = 64 * 1024;
    for (qsizetype offset = 0; offset < utf8.size(); offset += kPiece) {
        const qsizetype length = std::min(kPiece, utf8.size() - offset);
        htmlParseChunk(context, utf8.constData() + offset, int(length), 0);
    }
    htmlParseChunk(context, nullptr, 0, 1);
    htmlFreeParserCtxt(context);
    return extraction.text;
}

} // namespace HtmlTextExtractor
