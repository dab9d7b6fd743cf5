#pragma once

#include "Features/Settings/SettingsTab.h"

#include <QVariantAnimation>
#include <QWidget>

#include <map>

class QAbstractButton;

// The row of four tab buttons on a card; the selected one sits on an accent fill, which springs
// over to the tab chosen next.
class SettingsTabSwitcher : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsTabSwitcher(QWidget* parent = nullptr);

    SettingsTab selected() const { return m_selected; }
    // Moves the highlight to tab: with the spring while the row is on screen, at once otherwise.
    void setSelected(SettingsTab tab);
    // Where the accent fill is now (while it moves, between two buttons).
    QRectF highlightRect() const;
    bool isMoving() const { return m_highlight.state() == QAbstractAnimation::Running; }
    QAbstractButton* button(SettingsTab tab) const { return m_buttons.at(tab); }

Q_SIGNALS:
    void tabChosen(SettingsTab tab);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal highlightIndex() const;

    SettingsTab m_selected = SettingsTab::general;
    std::map<SettingsTab, QAbstractButton*> m_buttons;
    QVariantAnimation m_highlight;
};
