/*
 * Shows a picture in a LargePreviewFrame whose header fact is sizeText of the picture. An
 * ImageScrollArea holds an ImageCanvas, and each resize of the scroll area sets the canvas to
 * canvasSize, the larger of picture and viewport on each side. The canvas paints the picture
 * itself when it is exactly at its own size on a ratio-1 screen. Otherwise it draws the
 * FittedImage's pixmap for its size, centred.
 */
#include "Features/Drawer/Preview/LargeImagePreview.h"

#include "Features/Drawer/Preview/FittedImage.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>

namespace {

class ImageCanvas : public QWidget
{
public:
    ImageCanvas(const QImage& image, QWidget* parent)
        : QWidget(parent)
        , m_image(image)
    {
        setObjectName(QStringLiteral("LargeImageCanvas"));
    }

    QSize imageSize() const { return m_image.image().size(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Example: a 4000 x 3000 picture in a 900 x 600 viewport gets a 4000 x 3000 canvas and is
        // drawn here unscaled; on a 2x screen the pixmap path runs instead.
        if (qFuzzyCompare(devicePixelRatioF(), 1.0) && size() == m_image.image().size()) {
            // At its own size (a large picture, scrolled): drawn from the picture itself, since
            // a pixmap of it would be a second full copy.
            painter.drawImage(QPoint(0, 0), m_image.image());
            return;
        }
        const QPixmap& pixmap = m_image.pixmapFor(size(), devicePixelRatioF());
        const QSizeF shown = pixmap.deviceIndependentSize();
        painter.drawPixmap(
            QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), pixmap);
    }

private:
    FittedImage m_image;
};

class ImageScrollArea : public QScrollArea
{
public:
    explicit ImageScrollArea(const QImage& image)
    {
        setObjectName(QStringLiteral("LargeImageScrollArea"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(false);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("background: transparent;"));
        m_canvas = new ImageCanvas(image, this);
        setWidget(m_canvas);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        // Along a side where the picture is shorter than the viewport the canvas takes the
        // viewport's length, e.g. 300 x 200 in 800 x 600 gives 800 x 600; with
        // setWidgetResizable(false) this is where the canvas gets its size.
        m_canvas->resize(LargeImagePreview::canvasSize(m_canvas->imageSize(), viewport()->size()));
    }

private:
    ImageCanvas* m_canvas;
};

} // namespace

LargeImagePreview::LargeImagePreview(const QImage& image, const QString& title, QWidget* parent)
    : LargePreviewFrame(title, sizeText(image.size()), new ImageScrollArea(image), parent)
{
    setObjectName(QStringLiteral("LargeImagePreview"));
}

QString LargeImagePreview::sizeText(const QSize& size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

QSize LargeImagePreview::canvasSize(const QSize& imageSize, const QSize& viewport)
{
    return imageSize.expandedTo(viewport);
}

QScrollArea* LargeImagePreview::scrollArea() const
{
    return static_cast<QScrollArea*>(body());
}
