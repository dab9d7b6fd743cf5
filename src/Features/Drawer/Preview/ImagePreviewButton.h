#pragma once

#include "Features/Drawer/Preview/FittedImage.h"

#include <QAbstractButton>

class PreviewBadge;

// A pasted picture fitted into the content area with the badge in its corner; the whole area
// takes clicks and opens the picture in the image window.
class ImagePreviewButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int margin = 12;

    // image is the picture at the size the pane draws it; a click has the window decode the
    // one in path (when given) at its own size.
    ImagePreviewButton(QImage image, QString title, QString path = {}, QWidget* parent = nullptr);

    const QImage& image() const { return m_image.image(); }
    QString title() const { return m_title; }
    PreviewBadge* badge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    FittedImage m_image;
    QString m_title;
    QString m_path;
    PreviewBadge* m_badge = nullptr;
};
