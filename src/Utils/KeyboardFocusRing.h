#pragma once

#include <QObject>

class QPainter;
class QRectF;
class QWidget;

// Whether a control shows its focus ring: only while it holds focus the keyboard brought (Tab,
// Backtab, a mnemonic, or a key pressed on it), never for focus a click, the window opening or
// the program gave it, and no longer once it is clicked. A window that loses and regains
// activation keeps what its control had.
class KeyboardFocusRing : public QObject
{
    Q_OBJECT

public:
    // From now on the widget's focus events tell whether its ring shows.
    static void track(QWidget* widget);
    static bool shows(const QWidget* widget);
    // The widget was handed to track(): it shows where the keyboard is, so Tab may stop there.
    static bool isTracked(const QWidget* widget);
    // Paints the ring just inside `box`, rounded by `radius`: the one look every control uses.
    static void paint(QPainter& painter, const QRectF& box, qreal radius);
    // Gives the focus to `to`, showing its ring when `wasShown` (what shows() said of the
    // control that had it).
    static void giveFocus(QWidget* to, bool wasShown);
    // Whether a focus that arrives for this reason is the same focus coming back (the window
    // activated again, a popup or menu closed), not a new one: it shows as it did before.
    static bool isFocusReturning(Qt::FocusReason reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardFocusRing() = default;
    static KeyboardFocusRing* instance();
};
