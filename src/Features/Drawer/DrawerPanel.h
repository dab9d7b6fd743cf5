#pragma once

#include <QWidget>

#include <functional>

// The drawer's top-level window: frameless, above other windows, on every workspace, kept out
// of task bars and pagers, and able to take the keyboard. Escape runs onEscape and goes no
// further, also when no action is set.
class DrawerPanel : public QWidget
{
    Q_OBJECT

public:
    explicit DrawerPanel(QWidget* parent = nullptr);

    std::function<void()> onEscape;
    // Runs each time the window has been mapped and its window-manager state applied.
    std::function<void()> onMapped;

    // Puts the window on every workspace and keeps it above others and out of task bars. The
    // window manager resets part of this state each time the window is mapped, so the
    // controller calls it after every show.
    void applyWindowManagerState();
    // True once the X server shows the window.
    bool isMapped() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
