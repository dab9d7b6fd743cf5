/*
 * Builds the clipboard monitor's action runtime: one pool, one settings snapshot publisher fed
 * from the settings store, and an engine holding the six standard actions. The constructor relies
 * on the header's member order (pool, then snapshot, then engine), because the engine's action
 * list is built from the other two members. The destructor stops the pool while all three members
 * still exist.
 */
#include "Pro/ProActionRuntime.h"

#include "Pro/AI/OpenAICompatibleTextAIService.h"
#include "Pro/AI/RewriteTextAction.h"
#include "Pro/AI/SummarizeTextAction.h"
#include "Pro/AI/TranslateTextAction.h"
#include "Pro/OCR/ImageOCRAction.h"
#include "Pro/OCR/OCRService.h"
#include "Pro/OCR/ScreenshotOCRAction.h"
#include "Pro/OCR/ScreenshotService.h"
#include "Pro/Vocabulary/AddToVocabularyAction.h"

// m_engine's initializer calls standardActions(), which reads m_pool and m_settingsSnapshot; both
// are declared before m_engine, so both are already built by then.
ProActionRuntime::ProActionRuntime(SettingsStore& settings, VocabularyStore& vocabulary)
    : m_settingsSnapshot(settings)
    , m_engine(standardActions(vocabulary))
{ }

std::vector<std::shared_ptr<const ProAction>> ProActionRuntime::standardActions(
    VocabularyStore& vocabulary)
{
    // A single AI service instance is handed to the translate, rewrite and summarise actions
    // below.
    auto ai = std::make_shared<const OpenAICompatibleTextAIService>(
        m_settingsSnapshot, OpenAICompatibleTextAIService::Options { .pool = &m_pool });
    return {
        std::make_shared<ImageOCRAction>(
            std::make_shared<const OCRService>(&m_pool), m_settingsSnapshot),
        std::make_shared<ScreenshotOCRAction>(std::make_shared<const ScreenshotService>(&m_pool),
            std::make_shared<const OCRService>(&m_pool), m_settingsSnapshot),
        std::make_shared<AddToVocabularyAction>(vocabulary),
        std::make_shared<TranslateTextAction>(ai, m_settingsSnapshot),
        std::make_shared<RewriteTextAction>(ai),
        std::make_shared<SummarizeTextAction>(ai),
    };
}

// Members are destroyed in reverse order (engine, snapshot, pool), so pool jobs must already be
// stopped here.
ProActionRuntime::~ProActionRuntime()
{
    m_pool.shutDown();
}
