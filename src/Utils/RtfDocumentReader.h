#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>
#include <memory>

class QTextDocument;

// Turns RTF into a formatted QTextDocument through the same tokenizer as RtfTextConverter:
// bold, italic, underline, strike-through, font size and family, the colour table, paragraph
// alignment, indents and spacing, line breaks and \uN characters. Tables read as their text
// (cells separated by tabs, a row per paragraph). PNG and JPEG pictures (\pngblip, \jpegblip)
// are handed to the caller's decoder (the renderer, under its limits) after the bytes and the
// declared size are checked, and shown where they stand, at most as wide as the preview; other
// kinds of picture, pictures beyond the limits, all pictures when no decoder is given, and
// embedded objects are left out.
//
// Font sizes become pixel sizes of the same number (the interface's fonts are sized in pixels);
// indents and spacing in twips become pixels at 20 twips a pixel.
class RtfDocumentReader
{
public:
    // A new document without a parent, or null when the bytes are not RTF. Safe to call off
    // the GUI thread; the caller moves the document to the thread that shows it.
    // A picture's bytes to its pixels, scaled down to fit the box; null when it does not decode.
    using PictureDecoder = std::function<QImage(const QByteArray& bytes, QSize box)>;

    static std::unique_ptr<QTextDocument> read(
        const QByteArray& rtf, const PictureDecoder& decodePicture = {});
};
