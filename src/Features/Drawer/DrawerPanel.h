#pragma once

#include <QWidget>

#include <functional>

// The drawer's top-level window. It places itself: the window manager does not manage it, so
// it can stand partly beyond the screen edge while it slides, is above other windows and on
// every workspace, and stays out of task bars and pagers without asking. Escape runs onEscape
// and goes no further, also when no action is set.
class DrawerPanel : public QWidget
{
    Q_OBJECT

public:
    explicit DrawerPanel(QWidget* parent = nullptr);

    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
