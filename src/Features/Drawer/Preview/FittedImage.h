#pragma once

#include "Render/RenderCancel.h"

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

// A picture that is shown scaled to fit a box with its aspect ratio kept. The scaled copy is
// kept for the box size it was made for, so paints in between cost only a draw.
class FittedImage
{
public:
    FittedImage() = default;
    explicit FittedImage(QImage image)
        : m_image(std::move(image))
    { }

    const QImage& image() const { return m_image; }
    bool isNull() const { return m_image.isNull(); }
    // The picture scaled to fit box (device pixels at devicePixelRatio), enlarged too.
    const QPixmap& pixmapFor(const QSize& box, qreal devicePixelRatio);

    // Has the renderer decode a picture file (PictureRenderer), blocking, so off the GUI thread
    // only: the file's own orientation applied, and scaled down to fit within maxSize when that
    // is given and smaller (and to PictureRenderer's pixel cap). A null image when unreadable,
    // over the limits or cancelled.
    static QImage read(const QString& path, const QSize& maxSize = {},
        const RenderCancel& cancel = RenderCancel());

private:
    QImage m_image;
    QPixmap m_pixmap;
    QSize m_pixmapBox;
};
