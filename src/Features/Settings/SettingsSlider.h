#pragma once

#include <QSlider>

// A horizontal slider over evenly spaced values first, first + step, ... last. The slider itself
// moves over positions 0..n-1, so a drag can only ever produce one of the values. Drawn in the
// accent colour.
class SettingsSlider : public QSlider
{
    Q_OBJECT

public:
    SettingsSlider(double first, double last, double step, QWidget* parent = nullptr);

    double valueAt(int position) const { return m_first + position * m_step; }
    // Shows the position nearest to value without emitting anything: a stored value outside the
    // range stays stored as it is until the user moves the slider.
    void showValue(double value);

Q_SIGNALS:
    // Only for moves the user makes (drag, click, keys).
    void valueChosen(double value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_first;
    double m_step;
};
