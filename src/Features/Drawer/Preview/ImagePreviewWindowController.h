#pragma once

#include "Features/Drawer/Preview/PreviewWindowController.h"

#include <QImage>

// The one window that shows pasted pictures at a larger size.
class ImagePreviewWindowController : public PreviewWindowController
{
public:
    static ImagePreviewWindowController& shared();

    void show(const QImage& image, const QString& title);

private:
    ImagePreviewWindowController() = default;
};
