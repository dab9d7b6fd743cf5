/*
 * Finds the first capture tool on the search path and runs it without a shell, writing a uniquely
 * named PNG into a temporary folder. While the user selects, it polls the pool's stop flag, then
 * reads the file back. Every failure becomes a ProActionError whose kind tells a missing tool, a
 * cancelled or failed run and an absent file apart.
 */
#include "Pro/OCR/ScreenshotService.h"

#include "Pro/ProActionPool.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

namespace {

// How often, in milliseconds, the wait wakes to check for a stop request.
constexpr int kStopPollMs = 100;

struct CaptureTool
{
    const char* program;
    QStringList argumentsBeforeFile;
};

const QList<CaptureTool>& captureTools()
{
    // The order is the preference: the first tool found wins and the others are not tried.
    static const QList<CaptureTool> tools {
        { "maim", { QStringLiteral("-s") } },
        { "gnome-screenshot", { QStringLiteral("-a"), QStringLiteral("-f") } },
        { "import", {} },
    };
    return tools;
}

using Outcome = Result<QByteArray, ProActionError>;

Outcome failure(ProActionError::Kind kind, QString text)
{
    return Outcome::failure({ kind, std::move(text) });
}

Outcome cancelled()
{
    return failure(
        ProActionError::Kind::screenshotCancelled, QStringLiteral("Screenshot OCR was cancelled."));
}

} // namespace

ScreenshotService::ScreenshotService(ProActionPool* pool, QStringList searchPath)
    : m_pool(pool)
    , m_searchPath(std::move(searchPath))
{ }

Result<QByteArray, ProActionError> ScreenshotService::captureSelectionPNG() const
{
    QString program;
    QStringList arguments;
    for (const CaptureTool& tool : captureTools()) {
        // With an empty m_searchPath, findExecutable searches $PATH; an empty result means the
        // tool is absent.
        program = QStandardPaths::findExecutable(QString::fromLatin1(tool.program), m_searchPath);
        if (!program.isEmpty()) {
            arguments = tool.argumentsBeforeFile;
            break;
        }
    }
    if (program.isEmpty()) {
        return failure(ProActionError::Kind::screenshotTool,
            QStringLiteral("No screen capture tool is installed. Install maim, gnome-screenshot "
                           "or ImageMagick (import)."));
    }

    // Removed with everything in it when this scope ends, however it ends.
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        return failure(ProActionError::Kind::screenshotTool, folder.errorString());
    }
    // A fresh UUID name means no file exists at this path before the tool runs, so a missing file
    // after a clean exit means the tool wrote nothing.
    const QString capturePath = folder.filePath(
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png"));
    arguments.append(capturePath);

    QProcess process;
    // The tool's output goes to this program's own stdout and stderr instead of to pipes that
    // nothing reads.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) {
        return failure(ProActionError::Kind::screenshotTool, process.errorString());
    }
    bool stopped = false;
    const auto waitForUser = [&] {
        // Loops in 100 ms steps until the tool exits. On a stop request the tool is killed and
        // reaped, and the loop then ends because the state is NotRunning.
        while (process.state() != QProcess::NotRunning && !process.waitForFinished(kStopPollMs)) {
            if (m_pool && m_pool->stopRequested()) {
                stopped = true;
                process.kill();
                process.waitForFinished(-1);
            }
        }
    };
    if (m_pool) {
        // Frees this worker's slot for the whole selection, so queued actions can start meanwhile.
        m_pool->waitOutside(waitForUser);
    } else {
        waitForUser();
    }
    // A kill, a crash or a non-zero exit all count as a cancellation, not as a tool error.
    if (stopped || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return cancelled();
    }

    QFile file(capturePath);
    if (!file.exists()) {
        return failure(ProActionError::Kind::missingCaptureFile,
            QStringLiteral("Brevanta could not read the captured screenshot. Please try again."));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return failure(ProActionError::Kind::screenshotTool, file.errorString());
    }
    // The bytes are returned as the tool wrote them; nothing here checks that they form a PNG.
    return file.readAll();
}
