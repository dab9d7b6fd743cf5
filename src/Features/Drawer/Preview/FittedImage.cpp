/*
 * Keeps an image and a copy scaled to the last box asked for, remaking the copy only when the box
 * changes; read decodes a file through PictureRenderer.
 */
#include "Features/Drawer/Preview/FittedImage.h"

#include "Render/PictureRenderer.h"

const QPixmap& FittedImage::pixmapFor(const QSize& box, qreal devicePixelRatio)
{
    // Works in device pixels: a 200×100 box at ratio 2 makes a 400×200 target, and setting ratio 2
    // on the pixmap makes it draw at 200×100 again.
    const QSize target = box * devicePixelRatio;
    if (m_pixmapBox != target) {
        m_pixmapBox = target;
        m_pixmap = m_image.isNull() || target.isEmpty()
            ? QPixmap()
            : QPixmap::fromImage(
                m_image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_pixmap.setDevicePixelRatio(devicePixelRatio);
    }
    return m_pixmap;
}

QImage FittedImage::read(const QString& path, const QSize& maxSize, const RenderCancel& cancel)
{
    PictureRenderer::Options options;
    options.scaledTo = maxSize;
    const auto decoded = PictureRenderer::decodeFile(path, options, cancel);
    return decoded ? decoded.value().image : QImage();
}
