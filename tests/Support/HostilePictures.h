#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// Pictures built byte by byte for the tests (from the pieces in PngFixtures.h): the damaged and
// hostile PNGs that a few hundred bytes can make (chunks declaring gigabytes, bad checksums, a
// header claiming a giant, pixel data cut short, a compressed text that inflates to hundreds of
// megabytes).
namespace hostilepictures {

// The first bytes of a chunk that declares `length` bytes and stops after a few.
QByteArray chunkDeclaring(const char* type, quint32 length);
// A whole PNG whose header claims width × height and whose pixel data is an empty stream: what
// a hostile owner or document offers to make a decoder reserve gigabytes.
QByteArray pngClaiming(quint32 width, quint32 height);
// A picture with something to look at: bands of colour, size w × h.
QImage bands(int width, int height);

// The HEIC heif-enc (libheif-examples) makes of image; empty when it cannot.
QByteArray heicOf(const QImage& image);
// heic with the size its 'ispe' properties declare replaced by width × height.
QByteArray withDeclaredHeifSize(QByteArray heic, quint32 width, quint32 height);

// A progressive greyscale JPEG of side × side whose scans are all empty: each scan costs the
// decoder a pass over the whole picture, and a few bytes make one (20,000 scans of 8192²: 200 KB
// that kept a decoder busy for 90 s).
QByteArray progressiveJpegOfEmptyScans(int side, int scans);
// An SVG of a few bytes that declares width × height and fills it.
QByteArray svgDeclaring(int width, int height);

struct HostilePng
{
    const char* name;
    QByteArray bytes;
    // Refused as larger than the decoder reads (the banner case), with the size its header
    // declares; otherwise it does not decode at all, or (decodes) it decodes and is kept.
    bool tooLarge = false;
    bool decodes = false;
    QSize declared;
    // Refused for one block of metadata over the limit, not for its size (the metadata banner).
    bool metadata = false;
};

// Every hostile PNG the decoder must survive, with what must become of each. fuzzFolder, when
// given, adds the inputs found by fuzzing that are kept there.
QList<HostilePng> hostilePngs(const QString& fixturesFolder = {});

} // namespace hostilepictures
