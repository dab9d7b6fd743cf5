#include "App/SingleInstanceLock.h"
#include "App/VellisentApplication.h"
#include "Utils/AppPaths.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // Clipboard change notices, the active window, key grabs and synthetic keystrokes are X11
    // services; on a Wayland session the program runs through XWayland.
    qputenv("QT_QPA_PLATFORM", "xcb");

    // A second copy would store every copy twice and fight over the hot key. Checked before
    // anything opens the database.
    SingleInstanceLock lock(AppPaths::appSupportDirectory());
    if (!lock.tryLock()) {
        std::fprintf(stderr, "%s\n", qPrintable(SingleInstanceLock::alreadyRunningMessage()));
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vellisent"));
    QApplication::setApplicationVersion(QStringLiteral(VELLISENT_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("vellisent"));
    // The program lives in the tray: closing its last window must not end it; only Quit does.
    QApplication::setQuitOnLastWindowClosed(false);

    VellisentApplication delegate;
    delegate.applicationDidFinishLaunching();
    if (const std::optional<QString>& failure = delegate.startupFailure()) {
        std::fprintf(stderr, "%s\n", qPrintable(*failure));
        return 1;
    }
    return QApplication::exec();
}
