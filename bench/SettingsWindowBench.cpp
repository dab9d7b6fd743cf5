// The settings window: from the first show() to its first painted frame (every tab built),
// from a tab button to the new tab painted, and the resident memory with the window open.
// Needs an X server: run it through tests/with-display.sh.
//
//   tests/with-display.sh build/bench/SettingsWindowBench

#include "Features/Settings/SettingsTabSwitcher.h"
#include "Features/Settings/SettingsView.h"
#include "Features/Settings/SettingsWindowController.h"
#include "Pipeline/ClipPluginInstallStore.h"
#include "Pro/AI/AIConnectionValidator.h"
#include "Pro/AI/OpenAICompatibleTextAIService.h"
#include "Services/Hotkey/ShortcutConflictService.h"
#include "Settings/SettingsSnapshotPublisher.h"
#include "Settings/SettingsStore.h"
#include "Support/BenchProbes.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"
#include "Utils/TechTheme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Everything a settings window needs, made once and shared by every controller the benchmarks
// build. Members are built in declaration order, so dir exists before installStore takes a path
// inside it, and the body builds settings, then snapshots, then validator, because each takes the
// one before.
struct Environment
{
    Environment()
        : installStore(dir.filePath(QStringLiteral("Plugins")))
    {
        // The theme is pointed at the same in-memory defaults before any window is built from
        // them.
        TechTheme::setDefaultsStore(&defaults);
        // In-memory defaults and credentials, so no run reads or writes the user's real settings.
        settings = std::make_unique<SettingsStore>(defaults, credentials, QStringList {});
        snapshots = std::make_unique<SettingsSnapshotPublisher>(*settings);
        validator = std::make_unique<AIConnectionValidator>(*snapshots);
    }
    std::unique_ptr<SettingsWindowController> makeController()
    {
        // The callbacks accept every shortcut (the lambda returns true) and do nothing else, so
        // the window runs without the rest of the program.
        return std::make_unique<SettingsWindowController>(
            *settings, conflicts, [](AppAction, const AppShortcut&) { return true; }, [](bool) {},
            *validator, installStore, [] {});
    }

    QTemporaryDir dir;
    InMemoryDefaultsStore defaults;
    InMemoryCredentialStore credentials;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<SettingsSnapshotPublisher> snapshots;
    std::unique_ptr<AIConnectionValidator> validator;
    ShortcutConflictService conflicts;
    ClipPluginInstallStore installStore;
};

// A function-local static, built on the first call, after main has made the application object,
// and then shared by both benchmarks.
Environment& environment()
{
    static Environment shared;
    return shared;
}

void BM_FirstShowToFirstPaint(benchmark::State& state)
{
    // Each iteration builds a new controller, so each show() is a first show with every tab built
    // anew.
    for (auto _ : state) {
        auto controller = environment().makeController();
        // Kept per iteration; the figure shown is the last iteration's.
        state.counters["rss_before_MiB"] = residentKiB() / 1024.0;
        PaintWatcher watcher;
        QElapsedTimer clock;
        clock.start();
        controller->show();
        // The filter goes on after show(), relying on the first paint arriving only once
        // waitForPaint spins the event loop.
        controller->view()->installEventFilter(&watcher);
        waitForPaint(watcher);
        // Manual time: from just before show() to the first paint, so building the tabs is
        // counted.
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        // Removed before the watcher goes out of scope at the end of this iteration.
        controller->view()->removeEventFilter(&watcher);
        state.counters["rss_MiB"] = residentKiB() / 1024.0;
    }
}
BENCHMARK(BM_FirstShowToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Each iteration presses the next tab's button and waits for that tab to be painted.
void BM_SwitchTab(benchmark::State& state)
{
    // One window, shown once and exposed before timing starts, so no switch includes the first
    // show.
    auto controller = environment().makeController();
    controller->show();
    SettingsView* view = controller->view();
    (void)QTest::qWaitForWindowExposed(view);
    // With the wrap below and, say, five tabs, the presses go to indices 1, 2, 3, 4, 0, 1, …, so
    // 40 iterations press each tab eight times.
    int next = 1;
    for (auto _ : state) {
        const SettingsTab tab = allSettingsTabs[next];
        PaintWatcher watcher;
        // The filter sits on the tab's own widget, so only a paint of that tab ends the wait.
        view->tabWidget(tab)->installEventFilter(&watcher);
        QElapsedTimer clock;
        clock.start();
        view->tabSwitcher()->button(tab)->click();
        waitForPaint(watcher);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        view->tabWidget(tab)->removeEventFilter(&watcher);
        next = (next + 1) % int(allSettingsTabs.size());
    }
    // Read once, after all the switches, with the window still open.
    state.counters["rss_MiB"] = residentKiB() / 1024.0;
}
BENCHMARK(BM_SwitchTab)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
