/*
 * Flattens rich text in the shared confined renderer. The request is encoded and run under this
 * kind's limits, and a renderer error becomes a reason for the user. An answer with any tag but
 * richDocument counts as malformed. A richDocument body is decoded, and a decode error becomes the
 * reason.
 */
#include "Render/RichTextRenderer.h"

#include "Render/ConfinedRenderer.h"

namespace {

using Flattened = Result<BoundedRichDocument, RichTextRenderer::Failure>;

Flattened failure(QString reason, bool unreadable = false)
{
    return Flattened::failure({ unreadable, std::move(reason) });
}

// A cancelled request gets an empty reason; a refusal shows the renderer's own text when it sent
// one.
QString reasonOf(const RenderError& error)
{
    switch (error.failure) {
    case RenderFailure::rendererMissing:
        return QStringLiteral("The renderer is not installed beside the program.");
    case RenderFailure::timedOut:
        return QStringLiteral("The document took too long to read.");
    case RenderFailure::outOfMemory:
        return QStringLiteral("The document needs more memory than a preview may take.");
    case RenderFailure::refused:
        return error.reason.isEmpty() ? QStringLiteral("The document could not be read.")
                                      : error.reason;
    case RenderFailure::stopped:
        return QStringLiteral("The renderer stopped before the document was read.");
    case RenderFailure::cancelled:
        return {};
    case RenderFailure::malformed:
        return QStringLiteral("The renderer's answer was malformed.");
    }
    return QStringLiteral("The document could not be read.");
}

} // namespace

// Three seconds of wall clock and of processor, 512 MiB mapped, and an answer cap a little over
// the largest encoded document.
RenderLimits RichTextRenderer::limits()
{
    RenderLimits limits;
    limits.wallMs = 3000;
    limits.cpuSeconds = 3;
    limits.addressSpaceBytes = 512LL * 1024 * 1024;
    limits.maxAnswerBytes = BoundedRichDocument::kMaxEncodedBytes + 16;
    return limits;
}

Flattened RichTextRenderer::flatten(
    RichTextRequest::Kind kind, const QByteArray& bytes, int widthHint, const RenderCancel& cancel)
{
    const auto answer = ConfinedRenderer::shared().run(RenderProtocol::Tag::richText,
        RichTextRequest::encode(kind, widthHint, bytes), limits(), cancel);
    if (!answer) {
        const RenderError& error = answer.error();
        // The unreadable flag is set only for a refusal with code unreadable; a timeout or a
        // malformed answer leaves it false.
        return failure(reasonOf(error),
            error.failure == RenderFailure::refused
                && error.code == RenderProtocol::Refusal::unreadable);
    }
    if (answer.value().tag != RenderProtocol::Tag::richDocument)
        return failure(QStringLiteral("The renderer's answer was malformed."));
    auto document = BoundedRichDocument::decode(answer.value().body);
    if (!document)
        return failure(document.error());
    return std::move(document).value();
}
