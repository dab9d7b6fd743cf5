#pragma once

#include <QStringList>
#include <QWidget>

// The four filter tabs sharing the row equally. The tab titles are given; the one at
// `mediaIndex` shows a picture symbol while it is selected.
class DrawerFilterBar : public QWidget
{
    Q_OBJECT

public:
    DrawerFilterBar(QStringList titles, int mediaIndex, QWidget* parent = nullptr);

    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    QStringList titles() const { return m_titles; }
    // Where tab `index` lies, for clicks and tests.
    QRect tabRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void tabClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStringList m_titles;
    int m_mediaIndex;
    int m_selected = 0;
};
