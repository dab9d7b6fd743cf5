#include "Features/Drawer/Preview/ImagePreviewWindowController.h"

#include "Features/Drawer/Preview/LargeImagePreview.h"

ImagePreviewWindowController& ImagePreviewWindowController::shared()
{
    static ImagePreviewWindowController instance;
    return instance;
}

void ImagePreviewWindowController::show(const QImage& image, const QString& title)
{
    PreviewWindowController::show(new LargeImagePreview(image, title), title);
}
