// The settings file ("defaults.json") as the program reads it at start.
#include "Platform/JsonDefaultsStore.h"
#include "TemporaryInputFile.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so the one application object is made on the first input and reused for every later
    // one.
    static int argc = 1;
    static char name[] = "vellisent-fuzz";
    static char* argv[] = { name, nullptr };
    static QCoreApplication application(argc, argv);
    const QString path = writeInputFile(data, size, "defaults.json");
    JsonDefaultsStore store(path);
    // Looks up six keys; the values are discarded, since the lookups only drive the store's
    // reading.
    for (const char* key : { "drawer_width", "visual_theme", "enabled_plugin_ids",
             "post_capture_pipeline_stages", "history_max_count", "toggle_drawer_key_code" })
        (void)store.value(QString::fromLatin1(key));
    return 0;
}
