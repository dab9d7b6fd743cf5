#pragma once

#include <QAbstractButton>

// The on/off switch of the settings rows: a checkable button drawn as a track with a knob,
// reachable with Tab and flipped with Space. Its accessible name is the setting it binds.
class SettingsSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SettingsSwitch(const QString& accessibleName, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(38, 22); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
