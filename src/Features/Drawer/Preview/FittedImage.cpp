#include "Features/Drawer/Preview/FittedImage.h"

#include <QImageReader>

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
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    if (maxSize.isValid() && natural.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize)
        && (natural.width() > maxSize.width() || natural.height() > maxSize.height()))
        reader.setScaledSize(natural.scaled(maxSize, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (!image.isNull() && maxSize.isValid()
        && (image.width() > maxSize.width() || image.height() > maxSize.height()))
        image = image.scaled(maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}
