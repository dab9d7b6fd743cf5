#include "Render/Child/PictureHandler.h"

#include "Render/Child/BoundedImageReader.h"
#include "Render/Child/HandedFile.h"
#include "Render/PictureRequest.h"
#include "Render/RenderProtocol.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <cmath>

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
    Protocol::appendNumber(out, quint32(1 + body));
    out.append(char(Protocol::Tag::pixels));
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

QByteArray pngAnswer(const QImage& image, const QByteArray* keptAsCopied)
{
    QByteArray out;
    Protocol::appendNumber(out, 0); // the length, once known
    out.append(char(Protocol::Tag::png));
    Protocol::appendNumber(out, quint32(image.width()));
    Protocol::appendNumber(out, quint32(image.height()));
    out.append(char(keptAsCopied ? 1 : 0));
    if (!keptAsCopied) {
        QBuffer buffer(&out);
        if (!buffer.open(QIODevice::WriteOnly | QIODevice::Append))
            return Protocol::failureFrame(Protocol::Refusal::unreadable);
        QImageWriter writer(&buffer, "PNG");
        // zlib's fastest levels write files larger than the copied ones; the capture waits
        // for this off the GUI thread, so the default level costs no frame.
        if (!writer.write(image))
            return Protocol::failureFrame(Protocol::Refusal::unreadable);
    }
    const quint32 length = quint32(out.size() - Protocol::lengthSize);
    const quint32 little = qToLittleEndian(length);
    std::memcpy(out.data(), &little, sizeof little);
    return out;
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
        bytes = request->data.toByteArray();
    }

    BoundedImageReader::Options options;
    if (wanted.purpose == PictureRequest::Purpose::show) {
        options.scaledTo = wanted.scaledTo;
        options.scaleMode = wanted.cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
    }
    const auto decoded = BoundedImageReader::decode(bytes, options);
    if (!decoded)
        return refusal(decoded.error());
    if (wanted.purpose == PictureRequest::Purpose::keep) {
        // PNG bytes that decode are a lossless PNG of the picture already: kept as copied.
        return pngAnswer(decoded.value(), BoundedImageReader::isPng(bytes) ? &bytes : nullptr);
    }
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
