// RTF from the clipboard: the plain text the history keeps, and the preview's document as the
// renderer flattens it, the program checks and builds it, and the pane lays it out.
#include "FlattenedDocument.h"
#include "FuzzApplication.h"
#include "Render/BoundedRichDocument.h"
#include "Render/Child/RtfFlattener.h"
#include "Utils/RtfTextConverter.h"

#include <QTextDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureGuiApplication();
    const QByteArray rtf(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)RtfTextConverter::plainText(rtf);
    const auto flattened = RtfFlattener::flatten(rtf);
    if (!flattened)
        return 0;
    layOutAsThePreviewDoes(*flattened);
    return 0;
}
