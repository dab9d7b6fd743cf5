#pragma once

#include "Render/BoundedRichDocument.h"
#include "Render/RenderCancel.h"
#include "Render/RenderLimits.h"
#include "Render/RichTextRequest.h"
#include "Utils/Result.h"

#include <QByteArray>
#include <QString>

// HTML and RTF from the clipboard, flattened by the renderer (ConfinedRenderer) into a
// BoundedRichDocument that is checked here before anything is built from it; the program
// itself parses no rich text. Each call blocks until the renderer answers or gives up, so it
// runs on worker threads only.
class RichTextRenderer
{
public:
    struct Failure
    {
        // The payload is not of its kind (an "RTF" clip that is not RTF): the preview falls
        // back to the plain text without a word.
        bool unreadable = false;
        // Why there is no document, for the card; empty when the request was cancelled.
        QString reason;
    };

    static Result<BoundedRichDocument, Failure> flatten(RichTextRequest::Kind kind,
        const QByteArray& bytes, int widthHint, const RenderCancel& cancel = RenderCancel());

    // What flattening one document may cost the renderer.
    static RenderLimits limits();
};
