#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;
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

    // Gives any scrolling view (a text editor, a document view) this indicator in place of its
    // classic vertical bar, laid over its right edge and kept there as the view is resized.
    static ClipListScrollBar* attach(QAbstractScrollArea* area);

    // Where the handle lies in the bar, for painting, presses and tests.
    QRect handleRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void followArea();
    void sourceChanged();
    int valueAt(int handleTop) const;

    QPointer<QScrollBar> m_source;
    // The view the indicator was attached to, whose right edge it follows.
    QAbstractScrollArea* m_area = nullptr;
    bool m_hovered = false;
    // While dragging: the press's distance from the handle's top.
    int m_grab = -1;
};
