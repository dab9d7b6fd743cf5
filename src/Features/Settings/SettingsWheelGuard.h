#pragma once

#include <QObject>

class QWidget;

// Lets a value control (slider, picker, stepper) take the mouse wheel only while it holds the
// keyboard focus. Otherwise the wheel passes on to the page around it, so scrolling the settings
// past a control never changes and stores a setting; a click or Tab gives the control the focus,
// and then the wheel changes it.
class SettingsWheelGuard : public QObject
{
    Q_OBJECT

public:
    // Guards control and everything inside it for as long as it lives. The wheel itself no longer
    // gives the control the focus.
    static void install(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SettingsWheelGuard(QWidget* control);

    QWidget* m_control;
};
