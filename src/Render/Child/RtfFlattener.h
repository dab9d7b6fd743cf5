#pragma once

#include "Render/BoundedRichDocument.h"

#include <QByteArray>

#include <optional>

// Reads RTF from the clipboard into a bounded document through the same tokenizer as
// RtfTextConverter: bold, italic, underline, strike-through, font size and family, the colour
// table, paragraph alignment, indents and spacing, line breaks and \uN characters. Tables read
// as their text (cells separated by tabs, a row per paragraph). PNG and JPEG pictures
// (\pngblip, \jpegblip) are decoded under the document's picture budget: a picture the budget
// can no longer take is neither collected nor decoded, and each kept one is scaled to what the
// preview shows (at most kMaxShownPictureWidth wide, twice that in pixels); other kinds of
// picture and embedded objects are left out. The font table costs one lookup per entry, so a
// table of a hundred thousand fonts reads in time linear in its length.
//
// Font sizes become pixel sizes of the same number (the interface's fonts are sized in pixels);
// indents and spacing in twips become pixels at 20 twips a pixel.
class RtfFlattener
{
public:
    static constexpr double kMaxShownPictureWidth = 360.0;

    // The document, or nothing when the bytes are not RTF.
    static std::optional<BoundedRichDocument> flatten(const QByteArray& rtf);
};
