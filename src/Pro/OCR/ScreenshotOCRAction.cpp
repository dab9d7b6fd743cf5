/*
 * Captures a user-selected screen region, recognises its text in the languages of the current
 * settings snapshot, and returns the text with the captured PNG attached. A failure of either step
 * becomes the action's outcome with its error unchanged.
 */
#include "Pro/OCR/ScreenshotOCRAction.h"

#include "Pro/OCR/OCRService.h"
#include "Pro/OCR/ScreenshotService.h"
#include "Settings/SettingsSnapshotPublisher.h"

ScreenshotOCRAction::ScreenshotOCRAction(std::shared_ptr<const ScreenshotService> screenshotService,
    std::shared_ptr<const OCRService> ocrService, const SettingsSnapshotPublisher& settings)
    : m_screenshotService(std::move(screenshotService))
    , m_ocrService(std::move(ocrService))
    , m_settings(settings)
{ }

ProActionOutcome ScreenshotOCRAction::run(const ProActionContext&) const
{
    const auto captured = m_screenshotService->captureSelectionPNG();
    if (!captured) {
        return ProActionOutcome::failure(captured.error());
    }
    const auto text
        = m_ocrService->recognizeText(captured.value(), m_settings.current()->proOCRLanguages);
    if (!text) {
        return ProActionOutcome::failure(text.error());
    }
    ProActionResult result = ProActionResult::produced(kind(), text.value());
    // The PNG travels with the result, so the engine hands it to the next action as its input
    // image.
    result.imageData = captured.value();
    return result;
}
