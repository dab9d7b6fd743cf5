#include "Utils/HtmlTextExtractor.h"

#include "Utils/HtmlTokenizer.h"

#include <QSet>

namespace {

// Elements that start and end a line of their own.
const QSet<QString> kBlockElements { "address", "article", "aside", "blockquote", "caption", "dd",
    "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4",
    "h5", "h6", "header", "hr", "li", "main", "nav", "ol", "p", "pre", "section", "table", "td",
    "th", "tr", "ul" };

// Elements whose content is never shown.
const QSet<QString> kHiddenElements { QStringLiteral("script"), QStringLiteral("style"),
    QStringLiteral("template"), QStringLiteral("title") };

// What a head holds; any other element starts the body.
const QSet<QString> kHeadElements { QStringLiteral("title"), QStringLiteral("meta"),
    QStringLiteral("link"), QStringLiteral("style"), QStringLiteral("script"),
    QStringLiteral("base"), QStringLiteral("noscript"), QStringLiteral("template") };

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

    void append(QStringView characters)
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

// Drives the extraction from the tokenizer's items. Elements are counted, never stacked, so
// no mistake of the markup costs more than the item itself.
class ExtractionSink : public HtmlTokenSink
{
public:
    void startTag(QStringView name, const HtmlAttributes&, bool selfClosing) override
    {
        const QString element = name.toString();
        if (element == u"head") {
            inHead = true;
            return;
        }
        // A head nobody closed ends where the body's content begins.
        if (inHead && !kHeadElements.contains(element))
            inHead = false;
        if (kHiddenElements.contains(element)) {
            if (!selfClosing)
                ++s.hiddenDepth;
            return;
        }
        if (element == u"br") {
            if (s.hiddenDepth == 0 && !inHead) {
                s.text += u'\n';
                s.pendingSpace = false;
                s.pendingBreak = false;
            }
            return;
        }
        if (element == u"pre")
            ++s.preDepth;
        if (kBlockElements.contains(element))
            s.breakLine();
    }

    void endTag(QStringView name) override
    {
        const QString element = name.toString();
        if (element == u"head") {
            inHead = false;
            return;
        }
        if (kHiddenElements.contains(element)) {
            if (s.hiddenDepth > 0)
                --s.hiddenDepth;
            return;
        }
        if (element == u"pre" && s.preDepth > 0)
            --s.preDepth;
        if (kBlockElements.contains(element))
            s.breakLine();
    }

    void text(QStringView characters) override
    {
        if (s.hiddenDepth > 0 || inHead)
            return;
        s.append(characters);
    }

    Extraction s;
    bool inHead = false;
};

} // namespace

namespace HtmlTextExtractor {

QString plainText(const QString& html)
{
    ExtractionSink sink;
    HtmlTokenizer::tokenize(html, sink);
    return sink.s.text;
}

} // namespace HtmlTextExtractor
