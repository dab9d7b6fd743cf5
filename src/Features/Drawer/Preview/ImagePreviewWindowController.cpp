/*
 * Opens pictures in one shared preview window, either from an image in memory or after decoding a
 * file off the GUI thread.
 */
#include "Features/Drawer/Preview/ImagePreviewWindowController.h"

#include "Features/Drawer/Preview/FittedImage.h"
#include "Features/Drawer/Preview/LargeImagePreview.h"
#include "Features/Drawer/Preview/PreviewWork.h"

#include <QCoreApplication>

ImagePreviewWindowController& ImagePreviewWindowController::shared()
{
    static ImagePreviewWindowController instance;
    return instance;
}

void ImagePreviewWindowController::show(const QImage& image, const QString& title)
{
    // Deleting a pending context cancels its decode through cancelWhenDestroyed, so this show
    // supersedes it.
    delete m_pending;
    PreviewWindowController::show(new LargeImagePreview(image, title), title);
}

void ImagePreviewWindowController::show(
    const QString& path, const QString& title, const QImage& fallback)
{
    delete m_pending;
    // Parented to the application rather than to a widget. It lives only while its decode is in
    // flight.
    auto* pending = new QObject(QCoreApplication::instance());
    m_pending = pending;
    RenderCancel cancel;
    cancel.cancelWhenDestroyed(pending);
    PreviewWork::run(
        pending, [path, cancel] { return FittedImage::read(path, {}, cancel); },
        [this, pending, title, fallback](const QImage& image) {
            pending->deleteLater();
            // Cleared first because the show below deletes whatever m_pending holds; pending,
            // whose callback is running, goes by deleteLater instead.
            m_pending.clear();
            show(image.isNull() ? fallback : image, title);
        });
}
