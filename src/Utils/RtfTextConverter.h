#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Extracts the character content of an RTF document: the text a reader would show, without
// fonts, colours, pictures, embedded objects or document properties.
//
// Built on RtfTokenizer, which the rich-text preview shares, so both read a document alike and
// both inherit its guarantees against hostile input (one linear pass, no read past the end).
class RtfTextConverter
{
public:
    // The document's text, or nothing when the bytes are not an RTF document (they do not
    // start with "{\rtf", leading white space aside). Paragraph and line breaks become "\n",
    // tabs "\t"; the text is not trimmed.
    static std::optional<QString> plainText(const QByteArray& rtf);
};
