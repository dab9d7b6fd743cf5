#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QString>

// The program built beside the tests and the benchmarks, for those that run it whole.
inline QString builtProgramPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../src/vellisent");
}

// Whether the program running as `pid` has its drawer's window on the X server of
// `environment`'s display; `shown`: mapped and viewable, an opened drawer.
inline bool programDrawerWindow(qint64 pid, bool shown,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QStringList arguments { QStringLiteral("search") };
    if (shown)
        arguments << QStringLiteral("--onlyvisible");
    arguments << QStringLiteral("--pid") << QString::number(pid) << QStringLiteral("--name")
              << QStringLiteral("^Brevanta$");
    QProcess search;
    search.setProcessEnvironment(environment);
    search.start(QStringLiteral("xdotool"), arguments);
    return search.waitForFinished(30000) && !search.readAllStandardOutput().trimmed().isEmpty();
}

// Whether the program running as `pid` is through its start: the drawer's window is made on
// the X server (unmapped) from the event loop once the monitor polls, so a copy made after it
// is a change the program captures, and what was there before is what it found at start.
inline bool programStarted(
    qint64 pid, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    return programDrawerWindow(pid, false, environment);
}
