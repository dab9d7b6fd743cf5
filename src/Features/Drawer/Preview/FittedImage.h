#pragma once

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

    // Reads a picture file off the GUI thread under the decoder's limits (BoundedImageReader):
    // the file's own orientation applied, and scaled down to fit within maxSize when that is
    // given and smaller. A null image when unreadable or over the limits.
    static QImage read(const QString& path, const QSize& maxSize = {});

private:
    QImage m_image;
    QPixmap m_pixmap;
    QSize m_pixmapBox;
};
