#pragma once

#include <QFont>
#include <QStringList>
#include <QWidget>

#include <optional>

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
    // The one font every tab's label is drawn in at the current width: the full size, or
    // smaller (down to 0.7 of it) when the longest label would not fit its tab.
    QFont labelFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void tabClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStringList m_titles;
    int m_mediaIndex;
    int m_selected = 0;
    mutable std::optional<QFont> m_labelFont;
};
