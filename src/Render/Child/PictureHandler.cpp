#include "Render/Child/PictureHandler.h"

#include "Render/Child/BoundedImageReader.h"
#include "Render/Child/HandedFile.h"
#include "Render/PictureRequest.h"
#include "Render/RenderProtocol.h"

#include <QBuffer>
#include <QFile>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <png.h>

namespace {

namespace Protocol = RenderProtocol;

QByteArray refusal(const ImageDecodeError& error)
{
    switch (error.reason) {
    case ImageDecodeError::Reason::tooLarge: {
        const QSize size = error.declaredSize;
        return Protocol::failureFrame(Protocol::Refusal::tooLarge,
            size.isValid() ? QStringLiteral("%1x%2").arg(size.width()).arg(size.height())
                           : QString());
    }
    case ImageDecodeError::Reason::metadataTooLarge:
        return Protocol::failureFrame(Protocol::Refusal::metadataTooLarge);
    case ImageDecodeError::Reason::unreadable:
        break;
    }
    return Protocol::failureFrame(Protocol::Refusal::unreadable);
}

QByteArray pixelsAnswer(QImage image, QSize sourceSize, qint64 answerPixels)
{
    const qint64 pixels = qint64(image.width()) * image.height();
    if (pixels > answerPixels) {
        const double shrink = std::sqrt(double(answerPixels) / double(pixels));
        const QSize smaller(
            qMax(1, int(image.width() * shrink)), qMax(1, int(image.height() * shrink)));
        image = image.scaled(smaller, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const bool opaque = !image.hasAlphaChannel();
    image = image.convertToFormat(
        opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return Protocol::failureFrame(Protocol::Refusal::outOfMemory);
    const qsizetype row = qsizetype(image.width()) * 4;
    const qsizetype body = PictureRequest::pixelsHead + row * image.height();
    QByteArray out;
    out.reserve(Protocol::headerSize + body);
    Protocol::appendHead(out, Protocol::Tag::pixels, body);
    Protocol::appendNumber(out, quint32(image.width()));
    Protocol::appendNumber(out, quint32(image.height()));
    Protocol::appendNumber(out, quint32(sourceSize.width()));
    Protocol::appendNumber(out, quint32(sourceSize.height()));
    Protocol::appendNumber(out,
        quint32(
            opaque ? PictureRequest::Layout::rgb32 : PictureRequest::Layout::argb32Premultiplied));
    for (int y = 0; y < image.height(); ++y)
        out.append(reinterpret_cast<const char*>(image.constScanLine(y)), row);
    return out;
}

void appendPngBytes(png_structp png, png_bytep data, size_t count)
{
    auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), qsizetype(count));
}

void flushNothing(png_structp)
{ }

[[noreturn]] void failPngWrite(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignorePngWriteWarning(png_structp, png_const_charp)
{ }

// Appends the PNG encoding of image to out; false when libpng gave up (out is then partly
// written). The encoding is chosen for speed: a detailed photo barely compresses whatever the
// effort (zlib's default level and the adaptive filter search take five times as long for a few
// per cent), and the one Up filter at level 1 keeps screenshots and drawings smaller than any
// other fast choice. Rows go from the image's own buffer, with no converted copy beside it.
bool appendPng(QByteArray& out, QImage image)
{
    const bool alpha = image.hasAlphaChannel();
    // In place where the layout allows it: the decoded picture is the only large buffer held.
    image.convertTo(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return false;
    png_structp png = png_create_write_struct(
        PNG_LIBPNG_VER_STRING, nullptr, failPngWrite, ignorePngWriteWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendPngBytes, flushNothing);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
        alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // QImage's 32-bit pixels are B, G, R, A in memory on this platform; the opaque layout's
    // unused fourth byte is dropped as libpng writes the row.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    png_set_bgr(png);
    if (!alpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, image.constScanLine(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The png answer's frame: its length, once the body is known, then the tag.
QByteArray pngFrameStart(QSize size, bool asCopied)
{
    QByteArray out;
    // The length is put in once known.
    Protocol::appendHead(out, Protocol::Tag::png, 0);
    Protocol::appendNumber(out, quint32(size.width()));
    Protocol::appendNumber(out, quint32(size.height()));
    out.append(char(asCopied ? 1 : 0));
    return out;
}

QByteArray finishedFrame(QByteArray out)
{
    const quint32 length = quint32(out.size() - Protocol::lengthSize);
    const quint32 little = qToLittleEndian(length);
    std::memcpy(out.data(), &little, sizeof little);
    return out;
}

QByteArray pngAnswer(QImage image)
{
    QByteArray out = pngFrameStart(image.size(), false);
    // A photo's PNG is most of its raw size: reserving that spares the growth copies.
    out.reserve(out.size() + qsizetype(image.width()) * image.height() * 3 + 4096);
    if (!appendPng(out, std::move(image)))
        return Protocol::failureFrame(Protocol::Refusal::unreadable);
    return finishedFrame(std::move(out));
}

QByteArray keptAsCopiedAnswer(const BoundedImageReader::CheckedPng& checked)
{
    QByteArray out = pngFrameStart(checked.size, true);
    Protocol::appendNumber(out, quint32(checked.length));
    return finishedFrame(std::move(out));
}

} // namespace

QByteArray handlePicture(QByteArrayView body)
{
    const std::optional<PictureRequest::Parsed> request = PictureRequest::parse(body);
    if (!request)
        return Protocol::failureFrame(Protocol::Refusal::badRequest);
    const PictureRequest::Options& wanted = request->options;

    QByteArray bytes;
    if (request->source == PictureRequest::Source::path) {
        // The program hands the file over open; the sandbox would refuse its path.
        QFile file(QString::fromUtf8(request->data));
        const bool opened = HandedFile::descriptor() >= 0
            ? file.open(HandedFile::descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)
            : file.open(QIODevice::ReadOnly);
        if (!opened)
            return Protocol::failureFrame(Protocol::Refusal::unreadable);
        if (file.size() > BoundedImageReader::kMaxInputBytes) {
            const auto refused = BoundedImageReader::decodeFile(file.fileName());
            return refusal(refused ? ImageDecodeError { ImageDecodeError::Reason::tooLarge, {} }
                                   : refused.error());
        }
        bytes = file.readAll();
    } else {
        // The request's own bytes, which outlive the answer's making: no copy of a large picture.
        bytes = QByteArray::fromRawData(request->data.data(), request->data.size());
    }

    if (wanted.purpose == PictureRequest::Purpose::keep && BoundedImageReader::isPng(bytes)) {
        // A PNG that reads through is a lossless PNG of the picture already, so it is kept as
        // copied: read once row by row for the proof, with no pixel buffer of its size and no
        // encoding, and only up to its end chunk.
        const auto checked = BoundedImageReader::checkPng(bytes);
        if (!checked)
            return refusal(checked.error());
        return keptAsCopiedAnswer(checked.value());
    }

    BoundedImageReader::Options options;
    if (wanted.purpose == PictureRequest::Purpose::show) {
        options.scaledTo = wanted.scaledTo;
        options.scaleMode = wanted.cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
    }
    auto decoded = BoundedImageReader::decode(bytes, options);
    if (!decoded)
        return refusal(decoded.error());
    if (wanted.purpose == PictureRequest::Purpose::keep)
        return pngAnswer(std::move(decoded).value());
    // The picture's own size: what its header declares before any scaling.
    QSize source = decoded.value().size();
    if (wanted.scaledTo.isValid()) {
        BoundedImageReader::Options plain;
        plain.maxPixels = 1; // refused at once, after the header is read: only its size is wanted
        const auto header = BoundedImageReader::decode(bytes, plain);
        if (!header && header.error().declaredSize.isValid()
            && !header.error().declaredSize.isEmpty())
            source = header.error().declaredSize;
    }
    return pixelsAnswer(decoded.value(), source, wanted.answerPixels);
}
