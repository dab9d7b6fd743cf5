#include "Features/Drawer/Preview/FittedImage.h"

#include "Utils/BoundedImageReader.h"

const QPixmap& FittedImage::pixmapFor(const QSize& box, qreal devicePixelRatio)
{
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

QImage FittedImage::read(const QString& path, const QSize& maxSize)
{
    BoundedImageReader::Options options;
    options.scaledTo = maxSize;
    return BoundedImageReader::decodeFile(path, options).valueOr(QImage());
}
