/*
 * Splits HTML into text runs, start tags with their attributes, and end tags in one forward pass,
 * and hands each to an HtmlTokenSink. decode() turns raw bytes into the string it reads. Reader
 * keeps a read position that only moves forward, plus a buffer of pending text. Every tag or
 * comment first flushes that buffer, so the sink receives text and tags in document order, and
 * consecutive characters arrive as one run. Character references are decoded both in text and in
 * attribute values. Name length, value length and attribute count are capped, so memory per tag
 * stays bounded whatever the input holds.
 */
#include "Utils/HtmlTokenizer.h"

#include <QHash>
#include <QStringDecoder>

#include <array>

namespace {

// The named references that occur in copied pages; others stay as written, as a browser leaves
// an unknown name.
const QHash<QString, char16_t>& namedReferences()
{
    // Built once on first use. Keys are case-sensitive, so "&AMP;" finds nothing and stays as
    // written.
    static const QHash<QString, char16_t> names {
        { QStringLiteral("amp"), u'&' },
        { QStringLiteral("lt"), u'<' },
        { QStringLiteral("gt"), u'>' },
        { QStringLiteral("quot"), u'"' },
        { QStringLiteral("apos"), u'\'' },
        { QStringLiteral("nbsp"), 0x00A0 },
        { QStringLiteral("iexcl"), 0x00A1 },
        { QStringLiteral("cent"), 0x00A2 },
        { QStringLiteral("pound"), 0x00A3 },
        { QStringLiteral("curren"), 0x00A4 },
        { QStringLiteral("yen"), 0x00A5 },
        { QStringLiteral("brvbar"), 0x00A6 },
        { QStringLiteral("sect"), 0x00A7 },
        { QStringLiteral("uml"), 0x00A8 },
        { QStringLiteral("copy"), 0x00A9 },
        { QStringLiteral("ordf"), 0x00AA },
        { QStringLiteral("laquo"), 0x00AB },
        { QStringLiteral("not"), 0x00AC },
        { QStringLiteral("shy"), 0x00AD },
        { QStringLiteral("reg"), 0x00AE },
        { QStringLiteral("macr"), 0x00AF },
        { QStringLiteral("deg"), 0x00B0 },
        { QStringLiteral("plusmn"), 0x00B1 },
        { QStringLiteral("sup2"), 0x00B2 },
        { QStringLiteral("sup3"), 0x00B3 },
        { QStringLiteral("acute"), 0x00B4 },
        { QStringLiteral("micro"), 0x00B5 },
        { QStringLiteral("para"), 0x00B6 },
        { QStringLiteral("middot"), 0x00B7 },
        { QStringLiteral("cedil"), 0x00B8 },
        { QStringLiteral("sup1"), 0x00B9 },
        { QStringLiteral("ordm"), 0x00BA },
        { QStringLiteral("raquo"), 0x00BB },
        { QStringLiteral("frac14"), 0x00BC },
        { QStringLiteral("frac12"), 0x00BD },
        { QStringLiteral("frac34"), 0x00BE },
        { QStringLiteral("iquest"), 0x00BF },
        { QStringLiteral("Agrave"), 0x00C0 },
        { QStringLiteral("Aacute"), 0x00C1 },
        { QStringLiteral("Acirc"), 0x00C2 },
        { QStringLiteral("Atilde"), 0x00C3 },
        { QStringLiteral("Auml"), 0x00C4 },
        { QStringLiteral("Aring"), 0x00C5 },
        { QStringLiteral("AElig"), 0x00C6 },
        { QStringLiteral("Ccedil"), 0x00C7 },
        { QStringLiteral("Egrave"), 0x00C8 },
        { QStringLiteral("Eacute"), 0x00C9 },
        { QStringLiteral("Ecirc"), 0x00CA },
        { QStringLiteral("Euml"), 0x00CB },
        { QStringLiteral("Igrave"), 0x00CC },
        { QStringLiteral("Iacute"), 0x00CD },
        { QStringLiteral("Icirc"), 0x00CE },
        { QStringLiteral("Iuml"), 0x00CF },
        { QStringLiteral("ETH"), 0x00D0 },
        { QStringLiteral("Ntilde"), 0x00D1 },
        { QStringLiteral("Ograve"), 0x00D2 },
        { QStringLiteral("Oacute"), 0x00D3 },
        { QStringLiteral("Ocirc"), 0x00D4 },
        { QStringLiteral("Otilde"), 0x00D5 },
        { QStringLiteral("Ouml"), 0x00D6 },
        { QStringLiteral("times"), 0x00D7 },
        { QStringLiteral("Oslash"), 0x00D8 },
        { QStringLiteral("Ugrave"), 0x00D9 },
        { QStringLiteral("Uacute"), 0x00DA },
        { QStringLiteral("Ucirc"), 0x00DB },
        { QStringLiteral("Uuml"), 0x00DC },
        { QStringLiteral("Yacute"), 0x00DD },
        { QStringLiteral("THORN"), 0x00DE },
        { QStringLiteral("szlig"), 0x00DF },
        { QStringLiteral("agrave"), 0x00E0 },
        { QStringLiteral("aacute"), 0x00E1 },
        { QStringLiteral("acirc"), 0x00E2 },
        { QStringLiteral("atilde"), 0x00E3 },
        { QStringLiteral("auml"), 0x00E4 },
        { QStringLiteral("aring"), 0x00E5 },
        { QStringLiteral("aelig"), 0x00E6 },
        { QStringLiteral("ccedil"), 0x00E7 },
        { QStringLiteral("egrave"), 0x00E8 },
        { QStringLiteral("eacute"), 0x00E9 },
        { QStringLiteral("ecirc"), 0x00EA },
        { QStringLiteral("euml"), 0x00EB },
        { QStringLiteral("igrave"), 0x00EC },
        { QStringLiteral("iacute"), 0x00ED },
        { QStringLiteral("icirc"), 0x00EE },
        { QStringLiteral("iuml"), 0x00EF },
        { QStringLiteral("eth"), 0x00F0 },
        { QStringLiteral("ntilde"), 0x00F1 },
        { QStringLiteral("ograve"), 0x00F2 },
        { QStringLiteral("oacute"), 0x00F3 },
        { QStringLiteral("ocirc"), 0x00F4 },
        { QStringLiteral("otilde"), 0x00F5 },
        { QStringLiteral("ouml"), 0x00F6 },
        { QStringLiteral("divide"), 0x00F7 },
        { QStringLiteral("oslash"), 0x00F8 },
        { QStringLiteral("ugrave"), 0x00F9 },
        { QStringLiteral("uacute"), 0x00FA },
        { QStringLiteral("ucirc"), 0x00FB },
        { QStringLiteral("uuml"), 0x00FC },
        { QStringLiteral("yacute"), 0x00FD },
        { QStringLiteral("thorn"), 0x00FE },
        { QStringLiteral("yuml"), 0x00FF },
        { QStringLiteral("OElig"), 0x0152 },
        { QStringLiteral("oelig"), 0x0153 },
        { QStringLiteral("Scaron"), 0x0160 },
        { QStringLiteral("scaron"), 0x0161 },
        { QStringLiteral("Yuml"), 0x0178 },
        { QStringLiteral("fnof"), 0x0192 },
        { QStringLiteral("circ"), 0x02C6 },
        { QStringLiteral("tilde"), 0x02DC },
        { QStringLiteral("ensp"), 0x2002 },
        { QStringLiteral("emsp"), 0x2003 },
        { QStringLiteral("thinsp"), 0x2009 },
        { QStringLiteral("zwnj"), 0x200C },
        { QStringLiteral("zwj"), 0x200D },
        { QStringLiteral("lrm"), 0x200E },
        { QStringLiteral("rlm"), 0x200F },
        { QStringLiteral("ndash"), 0x2013 },
        { QStringLiteral("mdash"), 0x2014 },
        { QStringLiteral("lsquo"), 0x2018 },
        { QStringLiteral("rsquo"), 0x2019 },
        { QStringLiteral("sbquo"), 0x201A },
        { QStringLiteral("ldquo"), 0x201C },
        { QStringLiteral("rdquo"), 0x201D },
        { QStringLiteral("bdquo"), 0x201E },
        { QStringLiteral("dagger"), 0x2020 },
        { QStringLiteral("Dagger"), 0x2021 },
        { QStringLiteral("bull"), 0x2022 },
        { QStringLiteral("hellip"), 0x2026 },
        { QStringLiteral("permil"), 0x2030 },
        { QStringLiteral("prime"), 0x2032 },
        { QStringLiteral("Prime"), 0x2033 },
        { QStringLiteral("lsaquo"), 0x2039 },
        { QStringLiteral("rsaquo"), 0x203A },
        { QStringLiteral("euro"), 0x20AC },
        { QStringLiteral("trade"), 0x2122 },
        { QStringLiteral("larr"), 0x2190 },
        { QStringLiteral("uarr"), 0x2191 },
        { QStringLiteral("rarr"), 0x2192 },
        { QStringLiteral("darr"), 0x2193 },
        { QStringLiteral("harr"), 0x2194 },
        { QStringLiteral("minus"), 0x2212 },
        { QStringLiteral("le"), 0x2264 },
        { QStringLiteral("ge"), 0x2265 },
        { QStringLiteral("ne"), 0x2260 },
        { QStringLiteral("infin"), 0x221E },
        { QStringLiteral("asymp"), 0x2248 },
    };
    return names;
}

// What a numeric reference to 0x80-0x9F means: the Windows-1252 character of that byte.
constexpr std::array<char16_t, 32> kWindows1252High { 0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E,
    0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD,
    0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153,
    0xFFFD, 0x017E, 0x0178 };

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Only these five count as white space. Other Unicode spaces are ordinary text characters.
bool isSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f';
}

// Returns -1 for anything that is not a hex digit, which ends the digit loop in readReference.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

class Reader
{
public:
    Reader(QStringView html, HtmlTokenSink& sink)
        : m_html(html)
        , m_sink(sink)
    { }

    void read()
    {
        // '<' and '&' start markup and references. Every other character is buffered until
        // something flushes it.
        while (m_at < m_html.size()) {
            const QChar c = m_html.at(m_at);
            if (c == u'<') {
                readMarkup();
            } else if (c == u'&') {
                readReference(m_text);
            } else {
                m_text.append(c);
                ++m_at;
            }
        }
        // Text after the last tag is still delivered.
        flush();
    }

private:
    // Past the end this returns a null QChar, which matches none of the characters tested. This
    // lets lookahead such as at(m_at + 3) skip its own bounds check.
    QChar at(qsizetype i) const { return i < m_html.size() ? m_html.at(i) : QChar(); }

    void flush()
    {
        // Empty runs are never sent to the sink.
        if (m_text.isEmpty())
            return;
        m_sink.text(m_text);
        m_text.clear();
    }

    void readMarkup()
    {
        const QChar next = at(m_at + 1);
        // "<p" starts a tag, "</p" ends one, and "<!--" opens a comment. A '<' followed by a
        // digit, a space or the end of input stays as text, so "a < b" keeps its '<'.
        if (isAsciiLetter(next)) {
            readStartTag();
        } else if (next == u'/' && isAsciiLetter(at(m_at + 2))) {
            readEndTag();
        } else if (next == u'!' && at(m_at + 2) == u'-' && at(m_at + 3) == u'-') {
            flush();
            // The search begins after "<!--", so "<!---->" ends at its own "-->". A comment with
            // no end swallows the rest of the input.
            const qsizetype end = m_html.indexOf(u"-->", m_at + 4);
            m_at = end < 0 ? m_html.size() : end + 3;
        } else if (next == u'!' || next == u'?' || next == u'/') {
            // Doctypes, processing instructions, CDATA in HTML and "</" before a non-letter
            // read as a bogus comment that ends at the next '>'.
            flush();
            skipPast(u'>');
        } else {
            m_text.append(u'<');
            ++m_at;
        }
    }

    void skipPast(QChar c)
    {
        const qsizetype end = m_html.indexOf(c, m_at);
        // When c is absent, the rest of the input is consumed.
        m_at = end < 0 ? m_html.size() : end + 1;
    }

    // A name starting at m_at, in lower case and cut to the longest name kept.
    QString readName(bool attribute)
    {
        QString name;
        while (m_at < m_html.size()) {
            const QChar c = m_html.at(m_at);
            // In attribute mode '=' ends a name only once it has a character, so a leading '='
            // becomes part of the name. Characters past kMaxNameLength are still read but dropped,
            // so the position reaches the true end of the name.
            if (isSpace(c) || c == u'>' || c == u'/' || (attribute && c == u'=' && !name.isEmpty()))
                break;
            if (name.size() < HtmlTokenizer::kMaxNameLength)
                name.append(c.toLower());
            ++m_at;
        }
        return name;
    }

    void skipSpace()
    {
        while (m_at < m_html.size() && isSpace(m_html.at(m_at)))
            ++m_at;
    }

    void readStartTag()
    {
        flush();
        ++m_at; // '<'
        const QString name = readName(false);
        // One attribute list serves every tag, so the sink must read it during startTag.
        m_attributes.clear();
        bool selfClosing = false;
        for (;;) {
            skipSpace();
            // A tag cut off by the end of the input never reaches the sink.
            if (m_at >= m_html.size())
                return; // a tag cut off by the end of the data is dropped
            const QChar c = m_html.at(m_at);
            if (c == u'>') {
                ++m_at;
                break;
            }
            if (c == u'/') {
                ++m_at;
                // A '/' counts as self-closing only directly before '>': "<br/>" is self-closing,
                // "<br/ >" is not.
                selfClosing = at(m_at) == u'>';
                continue;
            }
            // An attribute after the '/' cancels the self-closing mark.
            selfClosing = false;
            QString attribute = readName(true);
            if (attribute.isEmpty()) {
                ++m_at; // a stray character where a name should be
                continue;
            }
            skipSpace();
            QString value;
            if (at(m_at) == u'=') {
                ++m_at;
                skipSpace();
                value = readValue();
            }
            // Past kMaxAttributes, add() refuses, so extra attributes are parsed and then dropped.
            m_attributes.add(std::move(attribute), std::move(value));
        }
        // The sink sees the start tag before the element's raw content and end tag. This lets it
        // count the element first.
        m_sink.startTag(name, m_attributes, selfClosing);
        // The content of script and style is never tokenized, so a '<' inside a script opens no
        // tag.
        if (name == u"script" || name == u"style")
            skipRawText(name, false);
        else if (name == u"title" || name == u"textarea")
            skipRawText(name, true);
    }

    QString readValue()
    {
        QString value;
        const QChar quote = at(m_at);
        // An unquoted value ends at white space or '>'. A quoted one ends only at its matching
        // quote, so a missing close quote runs to the end of the input.
        const bool quoted = quote == u'"' || quote == u'\'';
        if (quoted)
            ++m_at;
        while (m_at < m_html.size()) {
            const QChar c = m_html.at(m_at);
            if (quoted ? c == quote : (isSpace(c) || c == u'>'))
                break;
            if (c == u'&') {
                readReference(value);
            } else {
                value.append(c);
                ++m_at;
            }
            // The check runs after each append, including a two-unit reference, so the value stays
            // capped while reading continues to its end.
            if (value.size() > HtmlAttributes::kMaxValueLength)
                value.truncate(HtmlAttributes::kMaxValueLength);
        }
        // Steps over the closing quote when there is one.
        if (quoted && m_at < m_html.size())
            ++m_at;
        return value;
    }

    void readEndTag()
    {
        flush();
        m_at += 2; // "</"
        const QString name = readName(false);
        // Anything between the name and '>' is ignored: "</p class=x>" reports endTag("p").
        skipPast(u'>');
        m_sink.endTag(name);
    }

    // The content of <script> and <style> (dropped) or of <title> and <textarea> (text with
    // references, no tags), up to the element's end tag.
    void skipRawText(const QString& name, bool keepText)
    {
        const QString end = QStringLiteral("</") + name;
        qsizetype close = m_at;
        for (;;) {
            // Matching ignores case, and the match must be followed by white space, '>', '/' or
            // the end of the data. So "</scripts" is passed over and the search continues after
            // it.
            close = m_html.indexOf(end, close, Qt::CaseInsensitive);
            if (close < 0)
                break;
            const QChar after = at(close + end.size());
            if (isSpace(after) || after == u'>' || after == u'/' || after.isNull())
                break;
            close += end.size();
        }
        // With no end tag, the content runs to the end of the input and no endTag is reported.
        const qsizetype stop = close < 0 ? m_html.size() : close;
        if (keepText) {
            while (m_at < stop) {
                if (m_html.at(m_at) == u'&') {
                    // The limit keeps a reference from reading into the end tag itself.
                    readReference(m_text, stop);
                } else {
                    m_text.append(m_html.at(m_at));
                    ++m_at;
                }
            }
            // Title text is flushed before its end tag, keeping document order.
            flush();
        }
        m_at = stop;
        if (close >= 0)
            readEndTag();
    }

    // A character reference at m_at ('&'), decoded into out; one that names nothing stays as
    // written.
    void readReference(QString& out, qsizetype limit = -1)
    {
        // A negative limit means the whole input.
        if (limit < 0)
            limit = m_html.size();
        const qsizetype start = m_at;
        ++m_at;
        if (m_at < limit && m_html.at(m_at) == u'#') {
            ++m_at;
            const bool hex = m_at < limit && (m_html.at(m_at) == u'x' || m_html.at(m_at) == u'X');
            if (hex)
                ++m_at;
            char32_t value = 0;
            bool any = false;
            while (m_at < limit) {
                const int digit = hex
                    ? hexDigit(m_html.at(m_at))
                    : (isAsciiDigit(m_html.at(m_at)) ? m_html.at(m_at).unicode() - '0' : -1);
                if (digit < 0)
                    break;
                any = true;
                // Held at 0x110000, one past the highest code point, so a long run of digits
                // cannot overflow. Any such value later becomes U+FFFD.
                value = std::min<char32_t>(0x110000, value * (hex ? 16 : 10) + char32_t(digit));
                ++m_at;
            }
            // "&#;" and "&#x" have no digits. Only the '&' is emitted, and the characters after it
            // are read again as text.
            if (!any) {
                m_at = start + 1;
                out.append(u'&');
                return;
            }
            // The semicolon is optional: "&#65" gives "A", like "&#65;".
            if (m_at < limit && m_html.at(m_at) == u';')
                ++m_at;
            appendCodePoint(out, value);
            return;
        }
        qsizetype end = m_at;
        // A candidate name is at most 32 letters and digits.
        while (end < limit && end - m_at < 32
            && (isAsciiLetter(m_html.at(end)) || isAsciiDigit(m_html.at(end))))
            ++end;
        // The whole run must be a known name. "&copy2024" looks up "copy2024", finds nothing and
        // stays as written.
        const auto found = namedReferences().constFind(m_html.sliced(m_at, end - m_at).toString());
        if (found == namedReferences().constEnd()) {
            m_at = start + 1;
            out.append(u'&');
            return;
        }
        m_at = end;
        if (m_at < limit && m_html.at(m_at) == u';')
            ++m_at;
        out.append(QChar(*found));
    }

    static void appendCodePoint(QString& out, char32_t value)
    {
        // Values 0x80 through 0x9F are read through the Windows-1252 table, not as control
        // characters.
        if (value >= 0x80 && value < 0xA0) {
            out.append(QChar(kWindows1252High[value - 0x80]));
        } else if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            out.append(QChar::ReplacementCharacter);
        } else if (value > 0xFFFF) {
            out.append(QChar(QChar::highSurrogate(value)));
            out.append(QChar(QChar::lowSurrogate(value)));
        } else {
            out.append(QChar(char16_t(value)));
        }
    }

    // A view, not a copy: the text must outlive the Reader, which lives only for one tokenize()
    // call.
    QStringView m_html;
    HtmlTokenSink& m_sink;
    qsizetype m_at = 0;
    // Text read since the last flush.
    QString m_text;
    HtmlAttributes m_attributes;
};

} // namespace

// Scans the attributes of the current tag in order, so the first of duplicate names wins. A
// missing name and an empty value both return an empty string; contains() tells them apart.
QString HtmlAttributes::value(QStringView name) const
{
    for (int i = 0; i < m_count; ++i)
        if (m_attributes.at(i).name == name)
            return m_attributes.at(i).value;
    return {};
}

bool HtmlAttributes::contains(QStringView name) const
{
    for (int i = 0; i < m_count; ++i)
        if (m_attributes.at(i).name == name)
            return true;
    return false;
}

// Slots left over from an earlier tag are overwritten rather than appended to, so the list's
// storage is reused.
bool HtmlAttributes::add(QString name, QString value)
{
    if (m_count >= kMaxAttributes)
        return false;
    if (m_count < m_attributes.size())
        m_attributes[m_count] = { std::move(name), std::move(value) };
    else
        m_attributes.append({ std::move(name), std::move(value) });
    ++m_count;
    return true;
}

void HtmlTokenizer::tokenize(QStringView html, HtmlTokenSink& sink)
{
    Reader(html, sink).read();
}

QString HtmlTokenizer::decode(const QByteArray& html)
{
    // UTF-16 without a byte-order mark (NUL never occurs in HTML as such): every second byte
    // of the ASCII markup is NUL.
    const bool hasByteOrderMark = html.startsWith("\xFF\xFE") || html.startsWith("\xFE\xFF");
    // Exactly one of the first two bytes is NUL. For example, "<\0h\0" reads as little-endian and
    // "\0<\0h" as big-endian. Anything else goes to decoderForHtml, which looks at a byte-order
    // mark or a charset declaration.
    if (html.size() >= 2 && !hasByteOrderMark && (html.at(0) == '\0') != (html.at(1) == '\0')) {
        QStringDecoder utf16(
            html.at(0) == '\0' ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
        return utf16.decode(html);
    }
    QStringDecoder decoder = QStringDecoder::decoderForHtml(html);
    // When the encoding is unknown, the bytes are read as UTF-8.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(html);
}
