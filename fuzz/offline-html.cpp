// HTML from the clipboard as the preview's document: flattened as the renderer does it, checked
// and built as the program does, and laid out as the pane would.
#include "FuzzApplication.h"
#include "Render/BoundedRichDocument.h"
#include "Render/Child/HtmlFlattener.h"

#include <QTextDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureGuiApplication();
    const QByteArray html(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto decoded = BoundedRichDocument::decode(HtmlFlattener::flatten(html).encode());
    // Whatever the input, the flattened document is one the program accepts.
    if (!decoded)
        std::abort();
    const auto document = decoded.value().toTextDocument(Qt::black);
    document->setTextWidth(300);
    (void)document->size();
    return 0;
}
