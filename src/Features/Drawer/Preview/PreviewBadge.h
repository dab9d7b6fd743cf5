#pragma once

#include <QWidget>

// The small "open larger" mark in the corner of a clickable picture or file preview. It takes
// no clicks itself: the preview under it does.
class PreviewBadge : public QWidget
{
    Q_OBJECT

public:
    static constexpr int size = 32;

    explicit PreviewBadge(QWidget* parent = nullptr);

    // Puts the badge margin pixels from the bottom-right corner of its parent.
    void placeInCorner(int margin);

protected:
    void paintEvent(QPaintEvent* event) override;
};
