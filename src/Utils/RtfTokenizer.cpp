#include "Utils/RtfTokenizer.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Destinations that carry no document text: tables, properties, pictures, embedded objects,
// field instructions, headers and footers and the like. A group that starts one is read
// only to find where it ends.
const QSet<QByteArrayView>& skippedDestinations()
{
    static const QSet<QByteArrayView> names {
        "expandedcolortbl",
        "stylesheet",
        "info",
        "object",
        "objdata",
        "objclass",
        "objname",
        "fldinst",
        "themedata",
        "colorschememapping",
        "latentstyles",
        "datastore",
        "xmlnsdecl",
        "listtable",
        "listoverridetable",
        "rsidtbl",
        "generator",
        "filetbl",
        "revtbl",
        "pgdsctbl",
        "protusertbl",
        "header",
        "headerl",
        "headerr",
        "headerf",
        "footer",
        "footerl",
        "footerr",
        "footerf",
        "footnote",
        "ftnsep",
        "ftnsepc",
        "ftncn",
        "aftnsep",
        "aftnsepc",
        "aftncn",
        "annotation",
        "atnid",
        "atnauthor",
        "atndate",
        "atnref",
        "atrfstart",
        "atrfend",
        "bkmkstart",
        "bkmkend",
        "xe",
        "tc",
        "txe",
        "rxe",
        "nonshppict",
        "shpinst",
        "sp",
        "sn",
        "sv",
        "userprops",
        "docvar",
        "template",
        "password",
        "passwordhash",
        "author",
        "operator",
        "title",
        "subject",
        "keywords",
        "comment",
        "doccomm",
        "company",
        "category",
        "manager",
        "hlinkbase",
        "buptim",
        "creatim",
        "printim",
        "revtim",
        "mmathPr",
        "wgrffmtfilter",
        "pntxta",
        "pntxtb",
        "falt",
        "panose",
        "listpicture",
        "fchars",
        "lchars",
        "blipuid",
        "picprop",
        "private",
        "docinfo",
        "xform",
        "formfield",
        "datafield",
    };
    return names;
}

// Control words that stand for one typographic character of the text.
const QHash<QByteArrayView, char16_t>& textCharacters()
{
    static const QHash<QByteArrayView, char16_t> characters {
        { "emdash", 0x2014 },
        { "endash", 0x2013 },
        { "emspace", 0x2003 },
        { "enspace", 0x2002 },
        { "qmspace", 0x2005 },
        { "bullet", 0x2022 },
        { "lquote", 0x2018 },
        { "rquote", 0x2019 },
        { "ldblquote", 0x201C },
        { "rdblquote", 0x201D },
        { "zwj", 0x200D },
        { "zwnj", 0x200C },
        { "ltrmark", 0x200E },
        { "rtlmark", 0x200F },
    };
    return characters;
}

// Beyond this depth groups are only counted: their state is the enclosing group's, so a
// document of nothing but '{' needs no memory per group.
constexpr std::size_t kMaxTrackedDepth = 4096;

// Numeric parameters are clamped here; RTF defines none larger and the clamp keeps the
// arithmetic free of overflow whatever the digits say.
constexpr long long kMaxParameter = 1'000'000'000LL;

// Windows-1252's printable range 0x80-0x9F, for a Qt built without ICU, where
// QStringDecoder knows no Windows code page. The rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kWindows1252High {
    0x20AC,
    0xFFFD,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0xFFFD,
    0x017D,
    0xFFFD,
    0xFFFD,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0xFFFD,
    0x017E,
    0x0178,
};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<QStringDecoder> decoderForCodePage(long long codePage)
{
    QList<QByteArray> names;
    if (codePage == 65001)
        names << "UTF-8";
    else if (codePage == 10000)
        names << "macintosh";
    else if (codePage > 0)
        names << "windows-" + QByteArray::number(codePage) << "cp" + QByteArray::number(codePage)
              << "IBM" + QByteArray::number(codePage);
    for (const QByteArray& name : names) {
        QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
        if (decoder.isValid())
            return decoder;
    }
    return std::nullopt;
}

struct GroupState
{
    bool skip = false;
    RtfDestination destination = RtfDestination::body;
    long long unicodeFallbackLength = 1;
};

class RtfReader
{
public:
    RtfReader(const QByteArray& rtf, RtfTokenSink& sink)
        : m_data(rtf.constData())
        , m_size(rtf.size())
        , m_sink(sink)
    {
        m_decoder = decoderForCodePage(1252);
    }

    void read(qsizetype start)
    {
        qsizetype i = start;
        while (i < m_size) {
            const char c = m_data[i];
            if (c == '{') {
                ++i;
                openGroup();
                if (i + 1 < m_size && m_data[i] == '\\' && m_data[i + 1] == '*') {
                    m_ignorableOpened = !m_state.skip;
                    m_state.skip = true;
                    i += 2;
                }
            } else if (c == '}') {
                ++i;
                if (closeGroup())
                    break; // the document's outermost group ended
            } else if (c == '\\') {
                i = readControl(i);
            } else {
                ++i;
                readLiteral(c);
            }
        }
        flushText();
    }

private:
    void openGroup()
    {
        flushText();
        m_ignorableOpened = false;
        m_fallbackToSkip = 0;
        if (m_stack.size() < kMaxTrackedDepth) {
            m_stack.push_back(m_state);
            m_sink.groupOpened();
        } else {
            ++m_untrackedDepth;
        }
    }

    // True when the outermost group closed.
    bool closeGroup()
    {
        flushText();
        m_fallbackToSkip = 0;
        if (m_untrackedDepth > 0) {
            --m_untrackedDepth;
            return false;
        }
        if (m_stack.empty())
            return true;
        m_state = m_stack.back();
        m_stack.pop_back();
        m_sink.groupClosed();
        return m_stack.empty();
    }

    void readLiteral(char c)
    {
        if (c == '\r' || c == '\n' || c == '\0')
            return; // line breaks in RTF source are not text
        if (consumeFallback() || m_state.skip)
            return;
        if (static_cast<unsigned char>(c) >= 0x80) {
            m_bytes.append(c); // raw 8-bit text, in the document's code page
            return;
        }
        flushBytes();
        m_text.append(QLatin1Char(c));
    }

    // Reads the control word, control symbol or hex escape starting at the backslash at i;
    // returns the index after it.
    qsizetype readControl(qsizetype i)
    {
        if (i + 1 >= m_size)
            return m_size;
        const char c = m_data[i + 1];
        if (isLetter(c))
            return readControlWord(i + 1);
        if (c == '\'')
            return readHexEscape(i + 2);
        readControlSymbol(c);
        return i + 2;
    }

    qsizetype readControlWord(qsizetype j)
    {
        const qsizetype wordStart = j;
        while (j < m_size && isLetter(m_data[j]))
            ++j;
        const QByteArrayView word(m_data + wordStart, j - wordStart);

        bool negative = false;
        if (j + 1 < m_size && m_data[j] == '-' && isDigit(m_data[j + 1])) {
            negative = true;
            ++j;
        }
        bool hasParameter = false;
        long long parameter = 0;
        while (j < m_size && isDigit(m_data[j])) {
            hasParameter = true;
            parameter = std::min(kMaxParameter, parameter * 10 + (m_data[j] - '0'));
            ++j;
        }
        if (negative)
            parameter = -parameter;
        if (j < m_size && m_data[j] == ' ')
            ++j; // the delimiting space belongs to the control word

        if (word == "bin") {
            // Binary data follows; its bytes may look like anything, braces included.
            const long long length = hasParameter ? std::max(0LL, parameter) : 0;
            consumeFallback();
            return j + std::min<long long>(length, m_size - j);
        }
        if (consumeFallback())
            return j;
        // "{\*\shppict" is ignorable to readers that know no pictures; this one reads the
        // picture inside. Whatever else follows "{\*" stays skipped.
        const bool ignorableOpened = std::exchange(m_ignorableOpened, false);
        if (ignorableOpened && word == "shppict") {
            m_state.skip = false;
            return j;
        }
        handleControlWord(word, hasParameter ? std::optional(parameter) : std::nullopt);
        return j;
    }

    void handleControlWord(QByteArrayView word, std::optional<long long> parameter)
    {
        if (word == "ansicpg" && parameter) {
            setCodePage(*parameter);
            return;
        }
        if (word == "ansi") {
            setCodePage(1252);
            return;
        }
        if (word == "mac") {
            setCodePage(10000);
            return;
        }
        if (word == "pc") {
            setCodePage(437);
            return;
        }
        if (word == "pca") {
            setCodePage(850);
            return;
        }
        if (word == "uc") {
            m_state.unicodeFallbackLength = parameter ? std::max(0LL, *parameter) : 1;
            return;
        }
        if (m_state.skip)
            return;
        if (skippedDestinations().contains(word)) {
            flushText();
            m_state.skip = true;
            return;
        }
        if (word == "pict") {
            flushText();
            m_state.destination = RtfDestination::picture;
            m_sink.controlWord(m_state.destination, word, parameter);
            return;
        }
        if (word == "fonttbl" || word == "colortbl") {
            flushText();
            m_state.destination
                = word == "fonttbl" ? RtfDestination::fontTable : RtfDestination::colorTable;
            return;
        }
        if (word == "u" && parameter) {
            long long code = *parameter;
            if (code < 0)
                code += 65536; // RTF writes code points above 32767 as signed 16-bit numbers
            if (code < 0 || code > 0xFFFF)
                code = 0xFFFD;
            if (code != 0)
                appendChar(char16_t(code));
            m_fallbackToSkip = m_state.unicodeFallbackLength;
            return;
        }
        const auto character = textCharacters().constFind(word);
        if (character != textCharacters().constEnd()) {
            appendChar(*character);
            return;
        }
        flushText();
        m_sink.controlWord(m_state.destination, word, parameter);
    }

    void readControlSymbol(char c)
    {
        if (c == '*') {
            m_state.skip = true; // an ignorable destination: nothing we read
            return;
        }
        if (consumeFallback() || m_state.skip)
            return;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            appendChar(char16_t(c));
            break;
        case '~':
            appendChar(0x00A0);
            break;
        case '_':
            appendChar(0x2011);
            break;
        case '\n':
        case '\r':
            // A backslash before a line break means \par.
            flushText();
            m_sink.controlWord(m_state.destination, "par", std::nullopt);
            break;
        default:
            break; // optional hyphen, index marks and unknown symbols carry no text
        }
    }

    qsizetype readHexEscape(qsizetype j)
    {
        int value = -1;
        if (j + 1 < m_size) {
            const int high = hexValue(m_data[j]);
            const int low = hexValue(m_data[j + 1]);
            if (high >= 0 && low >= 0) {
                value = high * 16 + low;
                j += 2;
            }
        }
        if (consumeFallback() || m_state.skip || value < 0)
            return j;
        m_bytes.append(char(value));
        return j;
    }

    // True when the current item is the fallback of a preceding \uN and must be dropped.
    bool consumeFallback()
    {
        if (m_fallbackToSkip <= 0)
            return false;
        --m_fallbackToSkip;
        return true;
    }

    void appendChar(char16_t character)
    {
        flushBytes();
        m_text.append(QChar(character));
    }

    void setCodePage(long long codePage)
    {
        flushBytes();
        if (auto decoder = decoderForCodePage(codePage))
            m_decoder = std::move(decoder);
    }

    // Bytes from \'hh escapes and raw 8-bit characters are collected until the next other
    // item, so multi-byte code pages decode whole characters.
    void flushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        if (m_decoder) {
            m_text.append(m_decoder->decode(m_bytes));
        } else {
            for (const char byte : std::as_const(m_bytes)) {
                const auto value = static_cast<unsigned char>(byte);
                m_text.append(value >= 0x80 && value < 0xA0 ? QChar(kWindows1252High[value - 0x80])
                                                            : QChar(char16_t(value)));
            }
        }
        m_bytes.clear();
    }

    // Hands the run of text collected since the last other item to the receiver. A run ends
    // only at an item the receiver sees, so the two halves of a \uN surrogate pair meet here.
    void flushText()
    {
        flushBytes();
        if (m_text.isEmpty())
            return;
        replaceLoneSurrogates(m_text);
        m_sink.text(m_state.destination, m_text);
        m_text.clear();
    }

    static void replaceLoneSurrogates(QString& text)
    {
        for (qsizetype k = 0; k < text.size(); ++k) {
            const QChar ch = text.at(k);
            if (ch.isHighSurrogate() && k + 1 < text.size() && text.at(k + 1).isLowSurrogate())
                ++k;
            else if (ch.isSurrogate())
                text[k] = QChar::ReplacementCharacter;
        }
    }

    const char* m_data;
    qsizetype m_size;
    RtfTokenSink& m_sink;
    std::vector<GroupState> m_stack;
    std::size_t m_untrackedDepth = 0;
    GroupState m_state;
    long long m_fallbackToSkip = 0;
    // The group just opened with "\*" and no control word has followed yet.
    bool m_ignorableOpened = false;
    QByteArray m_bytes;
    QString m_text;
    std::optional<QStringDecoder> m_decoder;
};

} // namespace

bool RtfTokenizer::tokenize(const QByteArray& rtf, RtfTokenSink& sink)
{
    qsizetype start = 0;
    while (start < rtf.size() && QChar::isSpace(uchar(rtf.at(start))))
        ++start;
    if (!QByteArrayView(rtf).sliced(start).startsWith("{\\rtf"))
        return false;
    RtfReader(rtf, sink).read(start);
    return true;
}

bool RtfTokenizer::isParagraphBreak(QByteArrayView word)
{
    return word == "par" || word == "sect" || word == "page" || word == "row";
}
