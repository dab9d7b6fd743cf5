#pragma once

#include "Models/AppShortcut.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class X11Keyboard;

// Captures one key press with its modifiers as a shortcut in the stored form. The physical key
// is looked up through the key table by its position (XKB name), so any layout records the same
// code; Escape cancels; a press of a modifier alone records nothing; Tab is recorded instead of
// moving the focus. Takes the keyboard focus the moment it is shown.
class ShortcutRecorderView : public QWidget
{
    Q_OBJECT

public:
    ShortcutRecorderView(std::function<void()> onCancel,
        std::function<void(const AppShortcut&)> onRecord, QWidget* parent = nullptr);
    ~ShortcutRecorderView() override;

    static QString prompt() { return QStringLiteral("PRESS KEYS \u00b7 ESC CANCELS"); }

    // The stored modifier mask for an X key-event state: Super gives Command, Alt gives Option,
    // Control and Shift themselves; Lock, Num Lock and the rest are dropped.
    static quint32 appModifiers(quint32 xState, quint16 superMask, quint16 altMask);

    QSize sizeHint() const override { return QSize(200, 44); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_onCancel;
    std::function<void(const AppShortcut&)> m_onRecord;
    std::unique_ptr<X11Keyboard> m_keyboard;
};
