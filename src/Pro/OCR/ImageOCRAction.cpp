/*
 * Runs text recognition on the context's image bytes in the languages of the current settings
 * snapshot, turning the service's text or error into an action outcome.
 */
#include "Pro/OCR/ImageOCRAction.h"

#include "Pro/OCR/OCRService.h"
#include "Settings/SettingsSnapshotPublisher.h"

ImageOCRAction::ImageOCRAction(
    std::shared_ptr<const OCRService> ocrService, const SettingsSnapshotPublisher& settings)
    : m_ocrService(std::move(ocrService))
    , m_settings(settings)
{ }

ProActionOutcome ImageOCRAction::run(const ProActionContext& context) const
{
    // No image gives the empty result, not an error, and the service is never called.
    if (!context.inputImageData) {
        return ProActionResult::empty();
    }
    const auto text = m_ocrService->recognizeText(
        *context.inputImageData, m_settings.current()->proOCRLanguages);
    if (!text) {
        return ProActionOutcome::failure(text.error());
    }
    return ProActionResult::produced(kind(), text.value());
}
