#include "Render/PictureRenderer.h"

#include "Render/ConfinedRenderer.h"
#include "Render/OpenedFile.h"

#include <memory>
#include <optional>

namespace {

namespace Protocol = RenderProtocol;
using Shown = Result<DecodedPicture, PictureFailure>;
using KeptResult = Result<PictureRenderer::Kept, PictureFailure>;

constexpr qint64 kAddressSpace = 1536LL * 1024 * 1024;

PictureFailure failureOf(const RenderError& error)
{
    PictureFailure failure;
    failure.failure = error.failure;
    if (error.failure != RenderFailure::refused) {
        failure.reason = PictureFailure::Reason::notDecoded;
        return failure;
    }
    switch (error.code) {
    case Protocol::Refusal::tooLarge:
        failure.reason = PictureFailure::Reason::tooLarge;
        failure.declaredSize = PictureRequest::declaredSize(error.reason);
        break;
    case Protocol::Refusal::metadataTooLarge:
        failure.reason = PictureFailure::Reason::metadataTooLarge;
        break;
    default:
        failure.reason = PictureFailure::Reason::unreadable;
        break;
    }
    return failure;
}

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// The copied bytes the renderer found to be a PNG of `length` bytes, checked to be shaped as
// one: its signature first and its end chunk last. Shared with the copy when nothing follows
// the end chunk; whatever did is no part of the picture and is not kept.
std::optional<QByteArray> copiedPng(const QByteArray& copied, quint32 length)
{
    static constexpr char endChunk[] = "\0\0\0\0IEND\xae\x42\x60\x82";
    const QByteArrayView end(endChunk, sizeof endChunk - 1);
    if (length > copied.size() || length < 8 + end.size() || !copied.startsWith(kPngSignature)
        || QByteArrayView(copied).sliced(length - end.size(), end.size()) != end)
        return std::nullopt;
    return length == copied.size() ? copied : copied.first(length);
}

PictureFailure broken()
{
    return { PictureFailure::Reason::notDecoded, {}, RenderFailure::malformed };
}

PictureRequest::Options requestOptions(const PictureRenderer::Options& options)
{
    PictureRequest::Options wanted;
    wanted.purpose = PictureRequest::Purpose::show;
    wanted.scaledTo = options.scaledTo;
    wanted.cover = options.scaleMode == Qt::KeepAspectRatioByExpanding;
    wanted.answerPixels = qBound<qint64>(1, options.maxPixels, PictureRequest::maxPixels);
    return wanted;
}

// The pixels answer, checked against what was asked; its pixels stay in the answer's buffer.
Shown pixelsFrom(RenderAnswer answer, const PictureRequest::Options& wanted)
{
    const QByteArray& body = answer.body;
    if (answer.tag != Protocol::Tag::pixels || body.size() < PictureRequest::pixelsHead)
        return Shown::failure(broken());
    const quint32 width = Protocol::numberAt(body, 0);
    const quint32 height = Protocol::numberAt(body, 4);
    const quint32 sourceWidth = Protocol::numberAt(body, 8);
    const quint32 sourceHeight = Protocol::numberAt(body, 12);
    const quint32 layout = Protocol::numberAt(body, 16);
    const qint64 pixels = qint64(width) * height;
    if (width < 1 || height < 1 || width > quint32(PictureRequest::maxSide)
        || height > quint32(PictureRequest::maxSide) || pixels > wanted.answerPixels
        || sourceWidth > quint32(PictureRequest::maxSide)
        || sourceHeight > quint32(PictureRequest::maxSide)
        || body.size() != PictureRequest::pixelsHead + pixels * 4
        || layout > quint32(PictureRequest::Layout::argb32Premultiplied))
        return Shown::failure(broken());
    if (wanted.scaledTo.isValid()) {
        // Within the box, or (covering it) no longer than the box on at least one side.
        const bool fits
            = int(width) <= wanted.scaledTo.width() && int(height) <= wanted.scaledTo.height();
        const bool covers
            = int(width) <= wanted.scaledTo.width() || int(height) <= wanted.scaledTo.height();
        if (wanted.cover ? !covers : !fits)
            return Shown::failure(broken());
    }
    // The image uses the answer's buffer in place; it owns the buffer from here.
    auto* holder = new QByteArray(std::move(answer.body));
    QImage image(
        reinterpret_cast<const uchar*>(holder->constData()) + PictureRequest::pixelsHead,
        int(width), int(height), qsizetype(width) * 4,
        layout == quint32(PictureRequest::Layout::rgb32) ? QImage::Format_RGB32
                                                         : QImage::Format_ARGB32_Premultiplied,
        [](void* held) { delete static_cast<QByteArray*>(held); }, holder);
    if (image.isNull()) {
        delete holder;
        return Shown::failure(broken());
    }
    return DecodedPicture { std::move(image), QSize(int(sourceWidth), int(sourceHeight)) };
}

Shown show(PictureRequest::Source source, QByteArrayView data,
    const PictureRenderer::Options& options, const RenderCancel& cancel)
{
    const PictureRequest::Options wanted = requestOptions(options);
    RenderLimits limits = PictureRenderer::showLimits();
    limits.maxAnswerBytes = PictureRequest::pixelsHead + wanted.answerPixels * 4;
    std::optional<OpenedFile> file;
    if (source == PictureRequest::Source::path)
        file.emplace(QString::fromUtf8(data));
    auto answer = ConfinedRenderer::shared().run(Protocol::Tag::picture,
        PictureRequest::encode(wanted, source, data), limits, cancel,
        file ? file->descriptor() : -1);
    if (!answer)
        return Shown::failure(failureOf(answer.error()));
    return pixelsFrom(std::move(answer).value(), wanted);
}

} // namespace

RenderLimits PictureRenderer::showLimits()
{
    RenderLimits limits;
    limits.wallMs = 10000;
    limits.cpuSeconds = 10;
    limits.addressSpaceBytes = kAddressSpace;
    return limits;
}

RenderLimits PictureRenderer::keepLimits()
{
    // The largest picture accepted (PictureRequest::maxPixels) decodes and encodes in about
    // eight times what a 12-megapixel photo takes, some 5 s of processor time on an idle
    // machine: the processor limit gives that twice over, since a loaded machine stretches
    // it (caches and cores shared). A renderer kept off the processor is not the picture's
    // fault, so the wall clock is only a backstop against a renderer that hangs; a newer copy
    // cancels the keep rather than waiting for it.
    RenderLimits limits;
    limits.wallMs = 45000;
    limits.cpuSeconds = 12;
    limits.addressSpaceBytes = kAddressSpace;
    limits.maxAnswerBytes = PictureRequest::pngHead + PictureRequest::maxInputBytes;
    return limits;
}

void PictureRenderer::warmUp()
{
    // Show and keep share the memory limit, so one warm renderer serves both.
    ConfinedRenderer::shared().warmUp(keepLimits());
}

Result<DecodedPicture, PictureFailure> PictureRenderer::decodeFile(
    const QString& path, const Options& options, const RenderCancel& cancel)
{
    const QByteArray name = path.toUtf8();
    if (name.isEmpty() || name.size() > Protocol::maxPathBytes)
        return Shown::failure({});
    return show(PictureRequest::Source::path, name, options, cancel);
}

Result<DecodedPicture, PictureFailure> PictureRenderer::decode(
    const QByteArray& bytes, const Options& options, const RenderCancel& cancel)
{
    if (bytes.isEmpty())
        return Shown::failure({});
    if (bytes.size() > PictureRequest::maxInputBytes)
        return Shown::failure({ PictureFailure::Reason::tooLarge, {}, RenderFailure::refused });
    return show(PictureRequest::Source::bytes, bytes, options, cancel);
}

Result<PictureRenderer::Kept, PictureFailure> PictureRenderer::keep(
    const QByteArray& copied, const RenderCancel& cancel)
{
    if (copied.isEmpty())
        return KeptResult::failure({});
    if (copied.size() > PictureRequest::maxInputBytes)
        return KeptResult::failure(
            { PictureFailure::Reason::tooLarge, {}, RenderFailure::refused });
    PictureRequest::Options wanted;
    wanted.purpose = PictureRequest::Purpose::keep;
    auto answer = ConfinedRenderer::shared().run(Protocol::Tag::picture,
        PictureRequest::encode(wanted, PictureRequest::Source::bytes, copied), keepLimits(),
        cancel);
    if (!answer)
        return KeptResult::failure(failureOf(answer.error()));
    const Protocol::Tag tag = answer.value().tag;
    QByteArray body = std::move(answer.value().body);
    if (tag != Protocol::Tag::png || body.size() < PictureRequest::pngHead)
        return KeptResult::failure(broken());
    const quint32 width = Protocol::numberAt(body, 0);
    const quint32 height = Protocol::numberAt(body, 4);
    const quint8 asCopied = quint8(body.at(8));
    if (width < 1 || height < 1 || width > quint32(PictureRequest::maxSide)
        || height > quint32(PictureRequest::maxSide)
        || qint64(width) * height > PictureRequest::maxPixels || asCopied > 1)
        return KeptResult::failure(broken());
    const QSize size { int(width), int(height) };
    if (asCopied) {
        if (body.size() != PictureRequest::keptAsCopiedBody)
            return KeptResult::failure(broken());
        const std::optional<QByteArray> png
            = copiedPng(copied, Protocol::numberAt(body, PictureRequest::pngHead));
        if (!png)
            return KeptResult::failure(broken());
        return PictureRenderer::Kept { *png, size };
    }
    if (!body.sliced(PictureRequest::pngHead).startsWith(kPngSignature))
        return KeptResult::failure(broken());
    body.remove(0, PictureRequest::pngHead); // in place: no second copy of a large PNG
    return PictureRenderer::Kept { std::move(body), size };
}
