// A plugin package's "plugin.json".
#include "Models/ClipPluginManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every input, empty or not valid JSON, goes to the parser; its result is ignored.
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)ClipPluginManifest::fromJson(json);
    return 0;
}
