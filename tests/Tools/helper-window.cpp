// A stand-in for another application's window, for tests that need a second X client to be
// active, to receive keystrokes or to be clicked.
//
//   helper-window [--class CLASS] [--instance INSTANCE] [--title TITLE]
//                 [--geometry X,Y,WIDTH,HEIGHT]
//
// Shows one top-level window whose WM_CLASS is INSTANCE and CLASS (defaults "helper-window" and
// "HelperWindow"), holding a single line edit with the keyboard focus. Prints, one line each,
// flushed at once:
//   ready <window id>   once the window is mapped (decimal X window id of the top level);
//   text <whole text>   after every change of the line edit's text;
//   focus in|out        whenever the window gains or loses the keyboard focus.
// Runs until killed.

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <cstdio>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

namespace {

void printLine(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString option(const QStringList& args, const QString& name, const QString& fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QByteArray wmClassName
        = option(args, QStringLiteral("--class"), QStringLiteral("HelperWindow")).toUtf8();
    const QByteArray wmInstance
        = option(args, QStringLiteral("--instance"), QStringLiteral("helper-window")).toUtf8();
    const QString title = option(args, QStringLiteral("--title"), QStringLiteral("Helper window"));
    const QStringList geometry
        = option(args, QStringLiteral("--geometry"), QStringLiteral("100,100,400,120"))
              .split(QLatin1Char(','));

    QWidget window;
    window.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    layout->addWidget(edit);
    if (geometry.size() == 4)
        window.setGeometry(
            geometry[0].toInt(), geometry[1].toInt(), geometry[2].toInt(), geometry[3].toInt());

    QObject::connect(edit, &QLineEdit::textChanged,
        [](const QString& text) { printLine("text " + text.toUtf8()); });

    // Qt writes its own WM_CLASS when it creates the native window; overwrite it before mapping.
    const WId id = window.winId();
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (x11) {
        const QByteArray value = wmInstance + '\0' + wmClassName + '\0';
        xcb_icccm_set_wm_class(
            x11->connection(), xcb_window_t(id), uint32_t(value.size()), value.constData());
        xcb_flush(x11->connection());
    }

    QObject::connect(&app, &QGuiApplication::focusWindowChanged, [&](QWindow* focused) {
        printLine(focused && focused == window.windowHandle() ? "focus in" : "focus out");
    });

    window.show();
    edit->setFocus();

    // Report readiness once the server has mapped the window and, when a window manager is
    // willing, given it the focus; a window that never becomes active is reported after 3 s.
    auto* poll = new QTimer(&app);
    int waited = 0;
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        waited += 20;
        const bool exposed = window.windowHandle() && window.windowHandle()->isExposed();
        if (exposed && (window.isActiveWindow() || waited >= 3000)) {
            poll->stop();
            printLine("ready " + QByteArray::number(quint64(id)));
        } else if (exposed && waited % 500 == 0) {
            window.activateWindow();
        }
    });
    poll->start(20);

    return app.exec();
}
