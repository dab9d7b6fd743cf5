// HTML from the clipboard as the preview's document, laid out as the pane would.
#include "FuzzApplication.h"
#include "Utils/OfflineTextDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureGuiApplication();
    const QByteArray html(reinterpret_cast<const char*>(data), qsizetype(size));
    auto document = OfflineTextDocument::fromHtml(html);
    (void)document->toPlainText();
    document->setTextWidth(300);
    (void)document->size();
    return 0;
}
