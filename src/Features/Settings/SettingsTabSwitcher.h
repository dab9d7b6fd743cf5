#pragma once

#include "Features/Settings/SettingsTab.h"

#include <QWidget>

#include <map>

class QAbstractButton;

// The row of four tab buttons on a card; the selected one sits on an accent fill.
class SettingsTabSwitcher : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsTabSwitcher(QWidget* parent = nullptr);

    SettingsTab selected() const { return m_selected; }
    void setSelected(SettingsTab tab);
    QAbstractButton* button(SettingsTab tab) const { return m_buttons.at(tab); }

Q_SIGNALS:
    void tabChosen(SettingsTab tab);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsTab m_selected = SettingsTab::general;
    std::map<SettingsTab, QAbstractButton*> m_buttons;
};
