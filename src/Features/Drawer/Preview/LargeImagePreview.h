#pragma once

#include "Features/Drawer/Preview/LargePreviewFrame.h"

#include <QImage>

class QScrollArea;

// The image window's content: the picture enlarged to fill the area when it is smaller, at its
// own size and scrollable (without scroll bars) when it is larger; the header gives its size.
class LargeImagePreview : public LargePreviewFrame
{
    Q_OBJECT

public:
    LargeImagePreview(const QImage& image, const QString& title, QWidget* parent = nullptr);

    // "300 x 200": whole pixels, a plain x between spaces.
    static QString sizeText(const QSize& size);
    // The canvas a picture of imageSize gets in a viewport: at least the viewport, at least the
    // picture.
    static QSize canvasSize(const QSize& imageSize, const QSize& viewport);

    QScrollArea* scrollArea() const;
};
