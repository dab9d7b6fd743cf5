// The vocabulary file. Whatever decodes must come back unchanged from its own encoding: a
// change would alter an entry (its id above all) at the next save.
#include "Pro/Vocabulary/VocabularyStore.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto items = VocabularyStore::decode(bytes);
    if (!items)
        return 0;
    const auto again = VocabularyStore::decode(VocabularyStore::encode(*items));
    if (!again || again->size() != items->size())
        std::abort();
    for (qsizetype i = 0; i < items->size(); ++i) {
        const VocabularyItem& a = items->at(i);
        const VocabularyItem& b = again->at(i);
        // Dates keep whole seconds only; everything else must survive exactly.
        if (a.id != b.id || a.sourceText != b.sourceText || a.normalizedText != b.normalizedText
            || a.sourceApp != b.sourceApp || a.sourceClipID != b.sourceClipID
            || a.createdAt.toSecsSinceEpoch() != b.createdAt.toSecsSinceEpoch())
            std::abort();
    }
    return 0;
}
