#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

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

inline bool unlockPromptShown()
{
    return !run(QStringLiteral("xdotool"), { "search", "--name", "Unlock" }).trimmed().isEmpty();
}

} // namespace privatekeyring
