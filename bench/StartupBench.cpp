// Start-up: how soon the program can be reached. Needs an X server: run it through
// tests/with-display.sh (which has no tray host, so the tray menu is built but not shown).
//
// programStartToHotKey: the real vellisent program on a fresh data folder each run, timed from
// the moment it is started until another X client sees its toggle-drawer hot key (Super+Shift+V)
// taken; the tray menu is built before the hot key is registered, so this covers both. Reports
// the resident memory of the program at that moment.
// launchInProcess: constructing the application and launching it (history, drawer controller,
// tray menu, settings window controller, hot key) in this process, on in-memory settings.

#include "App/VellisentApplication.h"
#include "Platform/X11Display.h"
#include "Platform/X11Keyboard.h"
#include "Services/Hotkey/HotkeyManager.h"
#include "Support/BenchProbes.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <xcb/xcb.h>

namespace {

// Asks the X server whether Super+Shift+V is grabbed by someone else. The probe's own grab, when
// it gets one, is let go in the same request batch, so the server handles both back to back and
// the program never finds the key held by the probe.
class HotKeyProbe
{
public:
    HotKeyProbe()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        X11Keyboard keyboard(m_connection);
        m_keycode = keyboard.keycodeForXkbName("AB04").value_or(0);
        m_modifiers = keyboard.superMask() | XCB_MOD_MASK_SHIFT;
    }
    ~HotKeyProbe() { xcb_disconnect(m_connection); }

    bool usable() const { return !xcb_connection_has_error(m_connection) && m_keycode != 0; }

    bool takenByAnother()
    {
        const xcb_void_cookie_t grab = xcb_grab_key_checked(m_connection, 1, m_root, m_modifiers,
            m_keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_ungrab_key(m_connection, m_keycode, m_root, m_modifiers);
        xcb_flush(m_connection);
        const XcbError error(xcb_request_check(m_connection, grab));
        return error && error->error_code == XCB_ACCESS;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_keycode = 0;
    quint16 m_modifiers = 0;
};

void programStartToHotKey(benchmark::State& state)
{
    HotKeyProbe probe;
    if (!probe.usable()) {
        state.SkipWithError("no X server or no V key in its keymap");
        return;
    }
    if (probe.takenByAnother()) {
        state.SkipWithError("Super+Shift+V is already taken on this display");
        return;
    }
    double rssTotal = 0;
    double rssMax = 0;
    for (auto _ : state) {
        QTemporaryDir data;
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);

        QElapsedTimer clock;
        clock.start();
        startProgram(process, data.path());
        bool reached = false;
        while (clock.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
            if (probe.takenByAnother()) {
                reached = true;
                break;
            }
            QThread::usleep(500);
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        const double rss = double(residentKiB(process.processId())) / 1024.0;
        process.terminate();
        process.waitForFinished(10000);
        if (!reached) {
            state.SkipWithError("the program did not register its hot key within 30 s");
            return;
        }
        state.SetIterationTime(seconds);
        rssTotal += rss;
        rssMax = std::max(rssMax, rss);
    }
    state.counters["rss_MB"] = benchmark::Counter(rssTotal, benchmark::Counter::kAvgIterations);
    state.counters["rss_max_MB"] = rssMax;
}
BENCHMARK(programStartToHotKey)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void launchInProcess(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir data;
        InMemoryDefaultsStore defaults;
        InMemoryCredentialStore credentials;
        VellisentApplication::Environment environment;
        environment.defaults = &defaults;
        environment.credentials = &credentials;
        environment.dataDirectory = data.path();

        QElapsedTimer clock;
        clock.start();
        auto application = std::make_unique<VellisentApplication>(environment);
        application->applicationDidFinishLaunching();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        if (!application->hotkeyManager()
            || !application->hotkeyManager()->isRegistered(AppAction::toggleDrawer)) {
            state.SkipWithError("the hot key was not registered");
            return;
        }
        state.SetIterationTime(seconds);
        application.reset();
    }
}
BENCHMARK(launchInProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
