#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Extracts the character content of an RTF document: the text a reader would show, without
// fonts, colours, pictures, embedded objects or document properties.
//
// The bytes come from whatever program put them on the clipboard, so the reader trusts
// nothing: it runs in one pass over the input (linear time whatever the nesting, the number
// of groups or the \binN counts say), never reads past the end, and treats unterminated groups
// as closed at the end of the data.
class RtfTextConverter
{
public:
    // The document's text, or nothing when the bytes are not an RTF document (they do not
    // start with "{\rtf", leading white space aside). Paragraph and line breaks become "\n",
    // tabs "\t"; the text is not trimmed.
    static std::optional<QString> plainText(const QByteArray& rtf);
};
