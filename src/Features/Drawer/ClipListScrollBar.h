#pragma once

#include <QPointer>
#include <QWidget>

class QScrollBar;

// The clip list's scroll indicator: a slim themed handle laid over the list's right edge, inside
// its rounded frame, with no arrow buttons and no groove. It shows and drives the list's own
// (hidden) scroll bar: dragging the handle scrolls, a press beside it moves a page, the wheel
// goes to the list. It only shows while there is something to scroll.
class ClipListScrollBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int barWidth = 8;
    static constexpr int minimumHandle = 28;

    ClipListScrollBar(QScrollBar& source, QWidget* parent);

    // Where the handle lies in the bar, for painting, presses and tests.
    QRect handleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void sourceChanged();
    int valueAt(int handleTop) const;

    QPointer<QScrollBar> m_source;
    bool m_hovered = false;
    // While dragging: the press's distance from the handle's top.
    int m_grab = -1;
};
