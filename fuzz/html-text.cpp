// HTML from the clipboard turned into the text the history keeps.
#include "Services/Clipboard/ClipboardParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray html(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)ClipboardParser::htmlPlainText(html);
    return 0;
}
