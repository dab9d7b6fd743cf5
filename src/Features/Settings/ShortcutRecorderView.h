#pragma once

#include "Models/AppShortcut.h"

#include <QWidget>

#include <functional>

class PhysicalKeyboard;

// Captures one key press with its modifiers as a shortcut in the stored form. The physical key
// is looked up through the key table by its position (XKB name), so any layout records the same
// code; Escape cancels; a press of a modifier alone records nothing; Tab is recorded instead of
// moving the focus. Takes the keyboard focus the moment it is shown.
class ShortcutRecorderView : public QWidget
{
    Q_OBJECT

public:
    // keyboard tells the physical key and modifiers of each press; it must outlive the view.
    ShortcutRecorderView(PhysicalKeyboard& keyboard, std::function<void()> onCancel,
        std::function<void(const AppShortcut&)> onRecord, QWidget* parent = nullptr);
    ~ShortcutRecorderView() override;

    static QString prompt() { return QStringLiteral("PRESS KEYS \u00b7 ESC CANCELS"); }

    QSize sizeHint() const override { return QSize(200, 44); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr qreal cornerRadius = 7;

    // The selected card the prompt sits on.
    QRectF cardRect() const;

    PhysicalKeyboard& m_keyboard;
    std::function<void()> m_onCancel;
    std::function<void(const AppShortcut&)> m_onRecord;
};
