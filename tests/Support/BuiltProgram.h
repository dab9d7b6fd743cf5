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

// Whether the program running as `pid` is through its start: the drawer's window is made on
// the X server (unmapped) from the event loop once the monitor polls, so a copy made after it
// is a change the program captures, and what was there before is what it found at start.
inline bool programStarted(qint64 pid)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid),
            QStringLiteral("--name"), QStringLiteral("^Brevanta$") });
    return search.waitForFinished(30000) && !search.readAllStandardOutput().trimmed().isEmpty();
}
