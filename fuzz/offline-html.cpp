// HTML from the clipboard as the preview's document: flattened as the renderer does it, checked
// and built as the program does, and laid out as the pane would.
#include "FlattenedDocument.h"
#include "FuzzApplication.h"
#include "Render/BoundedRichDocument.h"
#include "Render/Child/HtmlFlattener.h"

#include <QTextDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureGuiApplication();
    const QByteArray html(reinterpret_cast<const char*>(data), qsizetype(size));
    layOutAsThePreviewDoes(HtmlFlattener::flatten(html));
    return 0;
}
