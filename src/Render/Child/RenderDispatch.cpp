/*
 * Routes a request to its handler by tag through one fixed table searched in order, with each tag
 * listed once. An allocation failure inside a handler becomes an out-of-memory failure frame
 * instead of ending the renderer, and a tag with no entry gets the empty array that ends the
 * exchange.
 */
#include "Render/Child/RenderDispatch.h"

#include "Render/Child/OfficeSupervisor.h"
#include "Render/Child/PdfHandler.h"
#include "Render/Child/PictureHandler.h"
#include "Render/Child/RichTextFlattener.h"
#include "Render/Child/VideoFrameReader.h"

#include <new>

namespace {

using Handler = QByteArray (*)(QByteArrayView body);

struct Entry
{
    RenderProtocol::Tag tag;
    Handler handler;
};

// One line a kind.
constexpr Entry kHandlers[] = {
    { RenderProtocol::Tag::open, handlePdfOpen },

    { RenderProtocol::Tag::render, handlePdfRender },

    { RenderProtocol::Tag::picture, handlePicture },

    { RenderProtocol::Tag::richText, handleRichText },

    { RenderProtocol::Tag::videoFrame, handleVideoFrame },

    { RenderProtocol::Tag::office, handleOffice },

};

} // namespace

QByteArray RenderDispatch::answer(RenderProtocol::Tag tag, QByteArrayView body)
{
    for (const Entry& entry : kHandlers) {
        if (entry.tag != tag)
            continue;
        // Only bad_alloc is caught here; any other exception goes on out of answer.
        try {
            return entry.handler(body);
        } catch (const std::bad_alloc&) {
            return RenderProtocol::failureFrame(RenderProtocol::Refusal::outOfMemory,
                QStringLiteral("The renderer ran out of memory."));
        }
    }
    return {};
}
