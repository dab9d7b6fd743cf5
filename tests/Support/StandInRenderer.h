#pragma once

#include <QFile>
#include <QString>

// Puts a script in the renderer's place: written to path, made executable and named in
// VELLISENT_RENDERER, so that the next renderer the program starts runs it. False when it could
// not be written.
inline bool useStandInRenderer(const QString& path, const QString& script)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0)
        return false;
    file.close();
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    qputenv("VELLISENT_RENDERER", QFile::encodeName(path));
    return true;
}
