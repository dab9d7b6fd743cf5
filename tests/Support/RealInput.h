#pragma once

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

// Input as a user's pointer and keyboard give it: XTest events through xdotool, which reach the
// X server and come back to the program like any others (the window manager sees them too).
namespace realinput {

inline bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// A left click at a point on the screen.
inline bool clickAt(QPoint global)
{
    return xdotool(
        { QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
            QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1") });
}

// A left click at a point of a widget, its middle when none is given.
inline bool click(const QWidget* widget, std::optional<QPoint> at = std::nullopt)
{
    return clickAt(widget->mapToGlobal(at.value_or(widget->rect().center())));
}

// Keys as xdotool names them: "Down", "alt+F4".
inline bool key(const QString& keys)
{
    return xdotool({ QStringLiteral("key"), keys });
}

} // namespace realinput
