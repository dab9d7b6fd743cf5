#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;

// An up/down arrow pair over a whole number between minimum and maximum in steps. Each press
// reports the neighbouring value, kept inside the range; it shows no number of its own.
class SettingsStepper : public QWidget
{
    Q_OBJECT

public:
    SettingsStepper(
        int minimum, int maximum, int step, std::function<int()> value, QWidget* parent = nullptr);

    QAbstractButton* upButton() const { return m_up; }
    QAbstractButton* downButton() const { return m_down; }

Q_SIGNALS:
    void valueChosen(int value);

protected:
    // One step per notch, up for a turn away from the user.
    void wheelEvent(QWheelEvent* event) override;

private:
    void stepBy(int direction);

    int m_minimum;
    int m_maximum;
    int m_step;
    std::function<int()> m_value;
    QAbstractButton* m_up;
    QAbstractButton* m_down;
    // The part of a notch that fine-grained wheels have turned so far.
    int m_wheelRest = 0;
};
