#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

// The program built beside the tests and the benchmarks, for those that run it whole.
inline QString builtProgramPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../src/vellisent");
}
