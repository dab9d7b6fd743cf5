#pragma once

#include "Render/BoundedRichDocument.h"

#include <QByteArray>

// Reads HTML from the clipboard into a bounded document: paragraphs, headings, lists, quotes,
// preformatted text, tables, the character formats of the usual elements and of inline styles
// (weight, slant, underline, strike-through, size, family, colour, links). It goes through
// HtmlTokenizer in one pass and keeps a stack of open elements of at most kMaxOpenElements;
// elements nested deeper add no formatting and their text joins the enclosing block, and an end
// tag is matched within that stack only, so neither depth nor unmatched tags cost more than a
// constant per tag. Nothing the markup names is loaded: pictures, style sheets and frames are
// left out.
class HtmlFlattener
{
public:
    static constexpr int kMaxOpenElements = 128;

    static BoundedRichDocument flatten(const QByteArray& html);
};
