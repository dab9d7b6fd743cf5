#include "App/AbruptExitGuard.h"
#include "App/SingleInstanceLock.h"
#include "App/VellisentApplication.h"
#include "Features/Drawer/Preview/PreviewWork.h"
#include "Platform/ProcessMemory.h"
#include "Platform/TerminationSignals.h"
#include "Render/ConfinedRenderer.h"
#include "Render/PictureRenderer.h"
#include "Utils/AppPaths.h"
#include "Utils/ProcessEnd.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    ProcessMemory::returnLargeBlocksWhenFreed();
    if (const std::optional<QString> missing = VellisentApplication::choosePlatform()) {
        std::fprintf(stderr, "%s\n", qPrintable(*missing));
        return 1;
    }

    // A second copy would store every copy twice and fight over the hot key. Checked before
    // anything opens the database.
    SingleInstanceLock lock(AppPaths::appSupportDirectory());
    switch (lock.acquire()) {
    case SingleInstanceLock::Outcome::acquired:
        break;
    case SingleInstanceLock::Outcome::heldByAnotherCopy:
        std::fprintf(stderr, "%s\n", qPrintable(SingleInstanceLock::alreadyRunningMessage()));
        return 1;
    case SingleInstanceLock::Outcome::failed:
        std::fprintf(stderr, "%s\n", qPrintable(lock.failureMessage()));
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vellisent"));
    QApplication::setApplicationVersion(QStringLiteral(VELLISENT_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("vellisent"));
    // The program lives in the tray: closing its last window must not end it; only Quit does.
    QApplication::setQuitOnLastWindowClosed(false);
    // A session that ends sends SIGTERM: quit as the tray's Quit does, so the settings still
    // being written and the clipboard reader are wound down rather than cut off.
    TerminationSignals termination;
    QObject::connect(
        &termination, &TerminationSignals::terminationRequested, &app, &QCoreApplication::quit);
    // The renderers go first, so that a capture or a preview waiting for one returns at once
    // and nothing winds down behind a decode.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { ConfinedRenderer::shutDown(); });

    int status = 0;
    {
        VellisentApplication delegate;
        delegate.applicationDidFinishLaunching();
        if (const std::optional<QString>& failure = delegate.startupFailure()) {
            std::fprintf(stderr, "%s\n", qPrintable(*failure));
            return 1;
        }
        // The toolkit ends the process from inside the event loop when the display goes (a
        // logout, a crashed X server); the copies already read are stored even then.
        const AbruptExitGuard lostDisplay([&delegate] { delegate.finishBeforeAbruptExit(); });
        // A renderer started now is warm when the first picture is copied.
        PictureRenderer::warmUp();
        status = QApplication::exec();
    }
    // The history and the settings are closed by now. A preview still decoding a file, or a
    // keyring call waiting on a prompt, must neither hold the quit nor run on while the toolkit
    // is taken down around it.
    if (PreviewWork::abandon() || ProcessEnd::threadsLeftRunning()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
