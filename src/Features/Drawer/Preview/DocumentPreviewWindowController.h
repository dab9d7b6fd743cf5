#pragma once

#include "Features/Drawer/Preview/PreviewWindowController.h"

#include <QUrl>

// The one window that shows copied files and documents at a larger size.
class DocumentPreviewWindowController : public PreviewWindowController
{
public:
    static DocumentPreviewWindowController& shared();

    void show(const QUrl& url, const QString& title);

private:
    DocumentPreviewWindowController() = default;
};
