#pragma once

#include <QListView>
#include <QVariantAnimation>

// The drawer's scrolling clip list. It never takes the keyboard (the drawer routes every key
// itself, so a press moves the selection once), keeps no selection of its own (the model holds
// it by clip id), and reports clicks and double clicks by row. Its rows lie 8 pixels inside the
// drawer's rounded frame on every side, and it scrolls with a slim themed indicator laid over
// that margin instead of a classic scroll bar beside it.
class ClipListScrollBar;

class ClipListView : public QListView
{
    Q_OBJECT

public:
    explicit ClipListView(QWidget* parent = nullptr);

    // Scrolls so that the row sits in the middle, with the drawer's spring when animated.
    void centreOnRow(int row, bool animated = true);
    bool isScrolling() const { return m_scroll.state() == QAbstractAnimation::Running; }
    // How many rows, from the first, reach down to the bottom of what is in view now.
    int rowsToFillView() const;

    QSize sizeHint() const override { return QSize(360, 300); }
    QSize minimumSizeHint() const override { return QSize(160, 200); }

    void keyboardSearch(const QString&) override { }

    // The space between the frame and the rows, above the first and below the last; the
    // rows' own half spacing makes up the rest of it.
    static constexpr int verticalMargin = 4;
    ClipListScrollBar* scrollIndicator() const { return m_indicator; }

Q_SIGNALS:
    void rowClicked(int row);
    void rowDoubleClicked(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QVariantAnimation m_scroll;
    ClipListScrollBar* m_indicator = nullptr;
};
