#pragma once

#include "Platform/ActiveWindow.h"

// No window manager answer: every capture comes from "unknown app", and no window is given the
// keyboard back.
class NoActiveWindow : public ActiveWindow
{
public:
    ActiveApplication activeApplication() const override { return {}; }
    std::optional<quint32> activeWindowId() const override { return std::nullopt; }
    bool activateWindow(quint32) override { return false; }
};
