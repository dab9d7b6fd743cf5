#include "Pro/ProActionRuntime.h"

#include "Pro/Vocabulary/AddToVocabularyAction.h"

namespace {

std::vector<std::shared_ptr<const ProAction>> standardActions(VocabularyStore& vocabulary)
{
    return {
        std::make_shared<AddToVocabularyAction>(vocabulary),
    };
}

} // namespace

ProActionRuntime::ProActionRuntime(SettingsStore& settings, VocabularyStore& vocabulary)
    : m_settingsSnapshot(settings)
    , m_engine(standardActions(vocabulary))
{ }

ProActionRuntime::~ProActionRuntime()
{
    m_pool.shutDown();
}
