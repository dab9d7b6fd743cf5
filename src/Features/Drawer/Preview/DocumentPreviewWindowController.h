#pragma once

#include "Features/Drawer/Preview/FileInfoCard.h"
#include "Features/Drawer/Preview/PreviewWindowController.h"

#include <QUrl>

#include <optional>

// The one window that shows copied files and documents at a larger size.
class DocumentPreviewWindowController : public PreviewWindowController
{
public:
    static DocumentPreviewWindowController& shared();

    // known: what the pane read of the file, for the card should the file be gone now.
    void show(const QUrl& url, const QString& title,
        std::optional<FileInfoCard::Facts> known = std::nullopt);

private:
    DocumentPreviewWindowController() = default;
};
