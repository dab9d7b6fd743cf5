/*
 * Holds one instance for the whole process, created on first use, that opens a large document
 * preview through the shared window handling it inherits.
 */
#include "Features/Drawer/Preview/DocumentPreviewWindowController.h"

#include "Features/Drawer/Preview/LargeDocumentPreview.h"

DocumentPreviewWindowController& DocumentPreviewWindowController::shared()
{
    static DocumentPreviewWindowController instance;
    return instance;
}

void DocumentPreviewWindowController::show(
    const QUrl& url, const QString& title, std::optional<FileInfoCard::Facts> known)
{
    PreviewWindowController::show(
        new LargeDocumentPreview(url, title, nullptr, std::move(known)), title);
}
