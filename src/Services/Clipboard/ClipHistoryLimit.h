#pragma once

class ClipRepository;
class PayloadStore;
class SettingsStore;

// How many clips the history keeps: the stored setting, where zero or less means the default
// (never "keep nothing"), and the pruning that holds the history to it after every insert.
class ClipHistoryLimit
{
public:
    ClipHistoryLimit() = delete;

    // `stored` when above zero, the default otherwise.
    static int effective(int stored);
    // The limit the settings give now.
    static int current(const SettingsStore& settings);
    // On the history writer's thread: deletes the oldest unpinned clips beyond `limit`, then
    // the payload files of the rows that went. How many rows went.
    static int prune(ClipRepository& repository, const PayloadStore& payloads, int limit);
};
