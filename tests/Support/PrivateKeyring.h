#pragma once

#include "Support/RunUntil.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// The gnome-keyring of tests/with-display.sh --keyring, driven from outside as a user's other
// tools drive it: gdbus for the Secret Service's own calls, xdotool for its unlock prompt.
namespace privatekeyring {

// Whether this run has the harness's private session bus and keyring. Tests that touch the
// Secret Service refuse to run on any other: they would overwrite the developer's own secrets.
inline bool isPrivate()
{
    return qEnvironmentVariable("HOME").contains(QLatin1String("/vellisent-test."));
}

// Runs a command line tool to its end and answers its standard output.
inline QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    tool.waitForFinished(20000);
    return tool.readAllStandardOutput();
}

// The object path of the collection new items go to.
inline QString defaultCollectionPath()
{
    const QByteArray reply = run(QStringLiteral("gdbus"),
        { "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
            "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.ReadAlias",
            "default" });
    const int start = reply.indexOf('\'');
    const int end = reply.indexOf('\'', start + 1);
    return start < 0 || end < 0 ? QString()
                                : QString::fromUtf8(reply.mid(start + 1, end - start - 1));
}

// Locks the default collection, as a session that logged in without unlocking it has it;
// the next read of an item in it asks for the keyring's password.
inline bool lockDefaultCollection()
{
    const QString collection = defaultCollectionPath();
    if (collection.isEmpty())
        return false;
    run(QStringLiteral("gdbus"),
        { "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
            "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
            QStringLiteral("['%1']").arg(collection) });
    return true;
}

// The unlock prompt's window while the server shows it (mapped and viewable), else 0. A
// window that merely exists may not be on screen yet, and keys sent then go elsewhere.
inline quint64 unlockPromptWindow()
{
    const QByteArray found
        = run(QStringLiteral("xdotool"), { "search", "--onlyvisible", "--name", "Unlock" });
    return found.split('\n').first().trimmed().toULongLong();
}

inline bool unlockPromptShown()
{
    return unlockPromptWindow() != 0;
}

// Whether `window` (a top level) holds the keyboard focus, so that typed keys reach it.
inline bool hasKeyboardFocus(quint64 window)
{
    return window != 0
        && run(QStringLiteral("xdotool"), { "getwindowfocus" }).trimmed().toULongLong() == window;
}

// The prompt's window once it is shown and holds the keyboard focus (asked for as a user's click
// would), else 0; `stop` ends the wait early, for a prompt that may never come.
inline quint64 focusedUnlockPrompt(
    const std::function<bool()>& stop = [] { return false; }, int timeoutMs = 60000)
{
    quint64 prompt = 0;
    runUntil(
        [&] {
            if (stop())
                return true;
            const quint64 shown = unlockPromptWindow();
            if (hasKeyboardFocus(shown)) {
                prompt = shown;
                return true;
            }
            if (shown != 0)
                run(QStringLiteral("xdotool"), { "windowactivate", QString::number(shown) });
            return false;
        },
        timeoutMs);
    return prompt;
}

// Dismisses the prompt as its owner pressing Escape would, sending the key only while the
// prompt has the focus and until it is gone; true once no prompt is shown.
inline bool dismissUnlockPrompt(int timeoutMs = 60000)
{
    return runUntil(
        [&] {
            const quint64 prompt = focusedUnlockPrompt([] { return !unlockPromptShown(); });
            if (prompt == 0)
                return !unlockPromptShown();
            run(QStringLiteral("xdotool"), { "key", "Escape" });
            return false;
        },
        timeoutMs);
}

} // namespace privatekeyring
