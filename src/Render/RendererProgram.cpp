/*
 * Finds the renderer: VELLISENT_RENDERER when it is set and not empty, else vellisent-render
 * beside the running program.
 */
#include "Render/RendererProgram.h"

#include <QCoreApplication>

QString RendererProgram::path()
{
    const QString chosen = qEnvironmentVariable("VELLISENT_RENDERER");
    if (!chosen.isEmpty())
        return chosen;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/vellisent-render");
}
