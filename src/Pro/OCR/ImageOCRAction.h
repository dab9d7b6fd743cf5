#pragma once

#include "Pro/ProAction.h"

#include <memory>

class OCRService;
class SettingsSnapshotPublisher;

// Recognises the text of the context's image in the recognition languages of the settings.
// Without an image it returns the empty result; an image without text gives "".
// Result: the text and {"action": "imageOCR"}.
class ImageOCRAction : public ProAction
{
public:
    // The snapshot publisher must outlive the action.
    ImageOCRAction(
        std::shared_ptr<const OCRService> ocrService, const SettingsSnapshotPublisher& settings);

    ProActionKind kind() const override { return ProActionKind::imageOCR; }
    ProActionOutcome run(const ProActionContext& context) const override;

private:
    std::shared_ptr<const OCRService> m_ocrService;
    const SettingsSnapshotPublisher& m_settings;
};
