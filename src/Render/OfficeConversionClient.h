#pragma once

#include "Render/OfficeRequest.h"
#include "Render/RenderCancel.h"
#include "Render/RenderError.h"
#include "Render/RenderLimits.h"
#include "Utils/Result.h"

#include <QString>

// An office document turned into a PDF by LibreOffice, which the renderer starts and supervises
// (OfficeRequest.h): the program never parses the document itself. Blocking: call it from a
// worker thread, never the GUI thread. The renderer's answer is checked here: an answer of
// another kind, or a name that is not a plain PDF file name inside the output folder, counts as
// a malformed answer, so the caller only ever looks inside the folder it chose.
namespace OfficeConversionClient {

// The PDF's file name inside request.outputFolder.
Result<QString, RenderError> convert(const OfficeRequest::Request& request,
    const RenderLimits& limits, const RenderCancel& cancel = RenderCancel());

} // namespace OfficeConversionClient
