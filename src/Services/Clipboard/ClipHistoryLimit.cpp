/*
 * Turns the stored limit into the one used and holds the repository to it, deleting payload files
 * only after their rows are gone.
 */
#include "Services/Clipboard/ClipHistoryLimit.h"

#include "Data/Database/ClipRepository.h"
#include "Data/Payloads/PayloadStore.h"
#include "Settings/SettingsStore.h"

int ClipHistoryLimit::effective(int stored)
{
    return stored > 0 ? stored : Setting::historyMaxCount.fallback;
}

int ClipHistoryLimit::current(const SettingsStore& settings)
{
    return effective(settings.historyMaxCount());
}

int ClipHistoryLimit::prune(ClipRepository& repository, const PayloadStore& payloads, int limit)
{
    // Collected before pruning, while the rows naming them still exist; a failed prune removes no
    // file and counts zero.
    const QStringList paths = repository.payloadPathsBeyondLimit(limit);
    if (!repository.prune(limit)) {
        return 0;
    }
    payloads.removeFiles(paths);
    return repository.changes();
}
