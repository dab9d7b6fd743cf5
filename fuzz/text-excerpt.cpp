// A copied text file as the preview pane reads its beginning.
#include "Features/Drawer/Preview/FilePreview.h"
#include "TemporaryInputFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)FilePreview::readTextExcerpt(writeInputFile(data, size, "copied.txt"));
    return 0;
}
