/*
 * Turns a rich-text request into an encoded document: answer decodes the request and sends HTML
 * bytes to HtmlFlattener and every other kind to RtfFlattener, giving the encoded document or a
 * failure message, and handleRichText wraps that outcome in a protocol frame.
 */
#include "Render/Child/RichTextFlattener.h"

#include "Render/Child/HtmlFlattener.h"
#include "Render/Child/RtfFlattener.h"
#include "Render/RenderProtocol.h"
#include "Render/RichTextRequest.h"

namespace RichTextFlattener {

Result<QByteArray, QString> answer(QByteArrayView requestBody)
{
    const auto request = RichTextRequest::decode(requestBody);
    if (!request)
        return Result<QByteArray, QString>::failure(
            QStringLiteral("The rich-text request is malformed."));
    const QByteArray bytes = request->bytes.toByteArray();
    if (request->kind == RichTextRequest::Kind::html)
        return HtmlFlattener::flatten(bytes).encode();
    // Only the RTF path can fail here, yielding nothing when the bytes are not RTF.
    const auto document = RtfFlattener::flatten(bytes);
    if (!document)
        return Result<QByteArray, QString>::failure(QStringLiteral("The payload is not RTF."));
    return document->encode();
}

} // namespace RichTextFlattener

QByteArray handleRichText(QByteArrayView body)
{
    // Checking the request here first lets a malformed one be refused as badRequest, so any
    // failure answer reports after this is sent as unreadable.
    if (!RichTextRequest::decode(body))
        return RenderProtocol::failureFrame(RenderProtocol::Refusal::badRequest,
            QStringLiteral("The rich-text request is malformed."));
    const auto flattened = RichTextFlattener::answer(body);
    if (!flattened)
        return RenderProtocol::failureFrame(RenderProtocol::Refusal::unreadable, flattened.error());
    return RenderProtocol::frame(RenderProtocol::Tag::richDocument, flattened.value());
}
