/*
 * Builds a JSON string literal byte by byte, escaping by hand and copying all other text as UTF-8.
 */
#include "Utils/JsonText.h"

QByteArray JsonText::string(const QString& text)
{
    QByteArray out;
    // A lower bound: the two quotes plus one byte per character, exact for plain ASCII with
    // nothing to escape.
    out.reserve(text.size() + 2);
    out += '"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        case u'/':
            out += "\\/";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20) {
                out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0')).toLatin1();
            } else if (u < 0x80) {
                out += char(u);
            } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                out += QStringView(text).mid(i, 2).toUtf8();
                ++i;
            } else {
                out += QStringView(text).mid(i, 1).toUtf8();
            }
        }
    }
    out += '"';
    return out;
}
