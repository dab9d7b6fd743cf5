// RTF from the clipboard: the plain text the history keeps, and the preview's document laid
// out as the pane would.
#include "FuzzApplication.h"
#include "Utils/RtfDocumentReader.h"
#include "Utils/RtfTextConverter.h"

#include <QTextDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureGuiApplication();
    const QByteArray rtf(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)RtfTextConverter::plainText(rtf);
    if (auto document = RtfDocumentReader::read(rtf)) {
        document->setTextWidth(300);
        (void)document->size();
    }
    return 0;
}
