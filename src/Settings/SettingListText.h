#pragma once

#include <QString>
#include <QStringList>

// The lists a user types into one settings field. A piece ends at any separator, so a carriage
// return and line feed make one break, as does any run of separators; empty pieces are dropped.
// No instances.
class SettingListText
{
public:
    SettingListText() = delete;

    // Pieces between line breaks (LF, VT, FF, CR, NEL, the Unicode line and paragraph separators).
    static QStringList lines(const QString& text);
    // Pieces between line breaks, commas, semicolons, spaces and tabs.
    static QStringList items(const QString& text);
};
