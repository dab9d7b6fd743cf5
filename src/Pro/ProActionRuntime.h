#pragma once

#include "Pro/ProActionEngine.h"
#include "Pro/ProActionPool.h"
#include "Settings/SettingsSnapshotPublisher.h"

class SettingsStore;
class VocabularyStore;

// What the clipboard monitor runs actions with: the one engine holding the program's six
// actions, the dedicated pool they run on and the settings snapshot they read.
//
// Registration order: image text recognition, screenshot text recognition, add to vocabulary,
// translate, rewrite, summarise; the three AI actions share one AI service.
class ProActionRuntime
{
public:
    // The settings and vocabulary stores must outlive the runtime.
    ProActionRuntime(SettingsStore& settings, VocabularyStore& vocabulary);
    // Stops the pool first: jobs still running end before the actions they use go.
    ~ProActionRuntime();

    ProActionRuntime(const ProActionRuntime&) = delete;
    ProActionRuntime& operator=(const ProActionRuntime&) = delete;

    const ProActionEngine& engine() const { return m_engine; }
    ProActionPool& pool() { return m_pool; }

private:
    std::vector<std::shared_ptr<const ProAction>> standardActions(VocabularyStore& vocabulary);

    ProActionPool m_pool;
    SettingsSnapshotPublisher m_settingsSnapshot;
    ProActionEngine m_engine;
};
