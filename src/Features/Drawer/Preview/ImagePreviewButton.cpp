/*
 * A button that paints its image fitted inside the margin, keeps the badge in its corner and opens
 * the shared image window when clicked.
 */
#include "Features/Drawer/Preview/ImagePreviewButton.h"

#include "Features/Drawer/Preview/ImagePreviewWindowController.h"
#include "Features/Drawer/Preview/PreviewBadge.h"

#include <QPainter>

ImagePreviewButton::ImagePreviewButton(QImage image, QString title, QString path, QWidget* parent)
    : QAbstractButton(parent)
    , m_image(std::move(image))
    , m_title(std::move(title))
    , m_path(std::move(path))
{
    setObjectName(QStringLiteral("ImagePreviewButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    m_badge = new PreviewBadge(this);
    // Without a path, the window gets the pane's copy as it is. With one, the window decodes the
    // file at full size and falls back to that copy.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_path.isEmpty())
            ImagePreviewWindowController::shared().show(m_image.image(), m_title);
        else
            ImagePreviewWindowController::shared().show(m_path, m_title, m_image.image());
    });
}

void ImagePreviewButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // Placed again after every resize, so the badge follows the corner as the button grows or
    // shrinks.
    m_badge->placeInCorner(margin);
}

void ImagePreviewButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect box = rect().adjusted(margin, margin, -margin, -margin);
    const QPixmap& pixmap = m_image.pixmapFor(box.size(), devicePixelRatioF());
    // A null pixmap, from no image or a box emptied by the margins (a button 20 px wide leaves
    // −4), paints nothing.
    if (pixmap.isNull())
        return;
    const QSizeF shown = pixmap.deviceIndependentSize();
    painter.drawPixmap(QPointF(box.x() + (box.width() - shown.width()) / 2,
                           box.y() + (box.height() - shown.height()) / 2),
        pixmap);
}
