#pragma once

#include "Pro/ProAction.h"

#include <memory>

class OCRService;
class ScreenshotService;
class SettingsSnapshotPublisher;

// Lets the user capture a screen region and recognises its text; the context is not read.
// Result: the text, the captured PNG and {"action": "screenshotOCR"}.
class ScreenshotOCRAction : public ProAction
{
public:
    // The snapshot publisher must outlive the action.
    ScreenshotOCRAction(std::shared_ptr<const ScreenshotService> screenshotService,
        std::shared_ptr<const OCRService> ocrService, const SettingsSnapshotPublisher& settings);

    ProActionKind kind() const override { return ProActionKind::screenshotOCR; }
    ProActionOutcome run(const ProActionContext& context) const override;

private:
    std::shared_ptr<const ScreenshotService> m_screenshotService;
    std::shared_ptr<const OCRService> m_ocrService;
    const SettingsSnapshotPublisher& m_settings;
};
