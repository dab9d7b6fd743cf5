/*
 * Splits settings text into non-empty pieces at separator characters, with one splitter shared by
 * the line form and the item form.
 */
#include "Settings/SettingListText.h"

namespace {

bool isLineSeparator(QChar c)
{
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isListSeparator(QChar c)
{
    // Only the ASCII space and tab count as blanks here; other Unicode spaces stay inside an item.
    return isLineSeparator(c) || c == QLatin1Char(',') || c == QLatin1Char(';')
        || c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

template<typename IsSeparator> QStringList splitAt(const QString& text, IsSeparator isSeparator)
{
    QStringList pieces;
    QString current;
    for (const QChar c : text) {
        if (isSeparator(c)) {
            // A run of separators adds nothing, so "a,,b\r\n" yields "a" and "b" with no empty
            // pieces.
            if (!current.isEmpty()) {
                pieces.append(current);
                current.clear();
            }
        } else {
            // Pieces are not trimmed, so a line keeps its leading and trailing spaces.
            current.append(c);
        }
    }
    if (!current.isEmpty()) {
        pieces.append(current);
    }
    return pieces;
}

} // namespace

QStringList SettingListText::lines(const QString& text)
{
    return splitAt(text, isLineSeparator);
}

QStringList SettingListText::items(const QString& text)
{
    return splitAt(text, isListSeparator);
}
