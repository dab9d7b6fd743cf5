/*
 * Reads a video's first frame by handing the opened file to the shared confined renderer and
 * turning its answer into a Frame that holds either an image or a one-sentence reason. The size
 * asked for is clamped first, and the renderer's time and answer-size limits are derived from it.
 * The pixels answer is then checked against that clamped size before it becomes an image. The call
 * blocks for the whole exchange.
 */
#include "Render/VideoFrameClient.h"

#include "Render/ConfinedRenderer.h"
#include "Render/OpenedFile.h"
#include "Render/VideoFrameRequest.h"

VideoFrameClient::Frame VideoFrameClient::read(
    const QString& path, QSize limit, const RenderCancel& cancel)
{
    // Zero or negative sides become 1 and large ones 4096, so 8000 x 0 is asked as 4096 x 1; the
    // renderer's parse rejects sides outside 1..4096.
    const QSize wanted = limit.boundedTo({ VideoFrameRequest::maxSide, VideoFrameRequest::maxSide })
                             .expandedTo({ 1, 1 });
    RenderLimits limits;
    limits.wallMs = VideoFrameRequest::wallLimitMs;
    // 13000 ms of wall time gives 13 CPU seconds.
    limits.cpuSeconds = VideoFrameRequest::wallLimitMs / 1000;
    // Header, pixels head and width x height x 4, so a 1920 x 1920 wish allows 14,745,600 pixel
    // bytes plus the heads.
    limits.maxAnswerBytes = VideoFrameRequest::maxAnswerBytes(wanted);
    // The renderer reads the descriptor opened here, so this object must outlive run().
    const OpenedFile file(path);
    const auto answer = ConfinedRenderer::shared().run(RenderProtocol::Tag::videoFrame,
        VideoFrameRequest::body(path, wanted), limits, cancel, file.descriptor());
    if (!answer.ok()) {
        const RenderError& error = answer.error();
        switch (error.failure) {
        case RenderFailure::refused:
            return { {},
                error.reason.isEmpty() ? QStringLiteral("The video could not be decoded.")
                                       : error.reason };
        case RenderFailure::timedOut:
            return { {}, QStringLiteral("Reading the first frame took too long.") };
        case RenderFailure::rendererMissing:
            return { {},
                QStringLiteral("The renderer (vellisent-render) is not installed beside the "
                               "program.") };
        case RenderFailure::outOfMemory:
        case RenderFailure::stopped:
            return { {}, QStringLiteral("Decoding it needs more than a preview may use.") };
        case RenderFailure::cancelled:
            return { {}, QStringLiteral("Cancelled.") };
        // Falls through to the same sentence as a wrong tag or a frame that does not add up.
        case RenderFailure::malformed:
            break;
        }
        return { {}, QStringLiteral("The renderer's answer was not a picture.") };
    }
    if (answer.value().tag != RenderProtocol::Tag::pixels)
        return { {}, QStringLiteral("The renderer's answer was not a picture.") };
    // frameOf rejects sides larger than wanted, so the clamped size is passed rather than limit.
    QImage image = VideoFrameRequest::frameOf(answer.value().body, wanted);
    if (image.isNull())
        return { {}, QStringLiteral("The renderer's answer was not a picture.") };
    return { std::move(image), {} };
}
