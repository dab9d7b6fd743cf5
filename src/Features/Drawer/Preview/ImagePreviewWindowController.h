#pragma once

#include "Features/Drawer/Preview/PreviewWindowController.h"

#include <QImage>
#include <QObject>
#include <QPointer>

// The one window that shows pasted pictures at a larger size.
class ImagePreviewWindowController : public PreviewWindowController
{
public:
    static ImagePreviewWindowController& shared();

    void show(const QImage& image, const QString& title);
    // The picture in the file at its own size, decoded off the GUI thread: the pane holds only
    // a copy at its own size, so the window asks for the picture itself. fallback (the pane's
    // copy) is shown when the file no longer decodes. A later show supersedes one still
    // decoding.
    void show(const QString& path, const QString& title, const QImage& fallback);

private:
    ImagePreviewWindowController() = default;

    // The context of the decode in flight; replaced (and the decode cancelled) by each show.
    QPointer<QObject> m_pending;
};
