#pragma once

#include <QWidget>

class QAbstractButton;

// The footer: five key hints, the "Clear All" button and the "Local" badge. Hints that do not
// fit a narrow drawer are left out from the last one on; the button and the badge always stay.
class DrawerFooterBar : public QWidget
{
    Q_OBJECT

public:
    struct Hint
    {
        QString caption;
        QString label;
    };
    static QList<Hint> hints();

    explicit DrawerFooterBar(QWidget* parent = nullptr);

    QAbstractButton* clearButton() const { return m_clear; }
    // How many hints the current width shows.
    int visibleHintCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void clearRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    qreal badgeWidth() const;

    QAbstractButton* m_clear;
};
