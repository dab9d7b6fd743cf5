/*
 * Runs one office request on the shared renderer and accepts only a converted answer whose body
 * passes convertedName as a plain PDF file name; any failure from the renderer itself is passed
 * through unchanged.
 */
#include "Render/OfficeConversionClient.h"

#include "Render/ConfinedRenderer.h"

namespace OfficeConversionClient {

Result<QString, RenderError> convert(
    const OfficeRequest::Request& request, const RenderLimits& limits, const RenderCancel& cancel)
{
    using Converted = Result<QString, RenderError>;
    const auto answer = ConfinedRenderer::shared().run(
        RenderProtocol::Tag::office, OfficeRequest::body(request), limits, cancel);
    if (!answer)
        return Converted::failure(answer.error());
    // Another answer tag, or a name that convertedName rejects, both end as a malformed failure.
    const std::optional<QString> name = answer.value().tag == RenderProtocol::Tag::converted
        ? OfficeRequest::convertedName(answer.value().body)
        : std::nullopt;
    if (!name)
        return Converted::failure({ RenderFailure::malformed, {}, {} });
    return *name;
}

} // namespace OfficeConversionClient
