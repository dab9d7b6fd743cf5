// Search over a history of 5,000 mixed clips, one in ten a text of about 100 KB: from a keystroke
// in the drawer's search field to the first paint of the clip list that shows that search's
// clips, and the GUI thread's longest stall while searching. Needs an X server: run it through
// tests/with-display.sh.
//
//   tests/with-display.sh build/bench/SearchBench
//
// Each iteration types the next step of a cycle: a word letter by letter (its first letters
// match many clips, the whole word few), then a word no clip holds, which reads every text,
// then Backspace back to an empty field. Reported: real time = keystroke -> painted result
// (mean), "listed_ms" keystroke -> the monitor publishing the clips (mean), "worst_ms" the
// slowest keystroke;
// "gui_stall_ms" = the longest gap between the ticks of a 5 ms timer over the run; "rss_MiB".
//
// BM_SearchWithWritesInterleaved does the same while the history is written: before every
// keystroke a text of about 100 KB is saved (which prunes the oldest clip and lists again), and
// every ninth keystroke a long text is edited, all on the history's writer thread while the
// search thread reads.
//
// BM_SearchMemory20000Clips types four letters into a history of 20,000 clips and reports the
// private memory of the program and its renderers after them ("searching_private_MiB"), then
// clears the field and reports it once the finished search has let go ("finished_private_MiB",
// the lowest reading within five seconds).

#include "Data/Database/ClipRepository.h"
#include "Data/Payloads/PayloadStore.h"
#include "Features/Drawer/ClipListView.h"
#include "Features/Drawer/DrawerSearchBar.h"
#include "Features/Drawer/DrawerView.h"
#include "Features/Drawer/DrawerWindowController.h"
#include "Platform/ApertiumSystemTranslator.h"
#include "Platform/CredentialStore.h"
#include "Platform/DefaultsStore.h"
#include "Platform/X11ActiveWindow.h"
#include "Platform/X11Clipboard.h"
#include "Platform/X11KeystrokeSender.h"
#include "Platform/X11PointerMonitor.h"
#include "Platform/X11WindowManager.h"
#include "Pro/Vocabulary/VocabularyStore.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Settings/SettingsStore.h"
#include "Support/BenchProbes.h"
#include "Support/DrawerLibrary.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"
#include "Support/MixedHistory.h"
#include "Support/RendererMemory.h"
#include "Support/StallMeter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kClipCount = 5000;

// The monitor over the mixed history.
struct Library : DrawerLibrary
{
    explicit Library(int clipCount = kClipCount)
        : DrawerLibrary(clipCount)
    {
        seedMixedHistory(databasePath(), dir.filePath(QStringLiteral("picture.png")), clipCount);
        open(std::make_unique<ClipRepository>(databasePath()));
    }
};

// Notes the first paint of the list after the monitor published the clips of the search typed.
class ResultPaintWatcher : public QObject
{
public:
    bool listed = false;
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && listed)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

struct Keystroke
{
    bool shown = false;
    qint64 shownNs = 0;
    double listedMs = 0;
};

// Types the one key that turns the field's text into after (a letter, or Backspace) and waits
// until the list shows that search's clips.
Keystroke typeUntilShown(
    Library& library, QLineEdit* field, QWidget* viewport, const QString& after)
{
    const QString before = field->text();
    const bool typing = after.size() > before.size();
    const int key = typing ? int(after.back().toUpper().unicode()) : int(Qt::Key_Backspace);
    const QString keyText = typing ? QString(after.back()) : QString();

    ResultPaintWatcher watcher;
    Keystroke typed;
    QElapsedTimer clock;
    const auto connection
        = QObject::connect(library.monitor.get(), &ClipboardMonitorService::clipsChanged, [&] {
              if (library.monitor->searchText() == after) {
                  watcher.listed = true;
                  typed.listedMs = clock.nsecsElapsed() / 1e6;
              }
          });
    viewport->installEventFilter(&watcher);
    clock.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, keyText);
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, keyText);
    QCoreApplication::sendEvent(field, &release);
    // An empty list that stays empty is not painted again.
    const bool wasEmpty = library.monitor->clips().isEmpty();
    const auto shown = [&] {
        return watcher.painted
            || (watcher.listed && wasEmpty && library.monitor->clips().isEmpty());
    };
    while (!shown() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    typed.shownNs = clock.nsecsElapsed();
    typed.shown = shown();
    viewport->removeEventFilter(&watcher);
    QObject::disconnect(connection);
    return typed;
}

void runSearchCycle(benchmark::State& state, bool interleaveWrites)
{
    Library library;
    DrawerWindowController controller(
        *library.monitor, *library.settings, [](const ClipItem&) {}, [] {}, library.activeWindow,
        library.pointerMonitor, library.windowManager,
        [] { return std::make_unique<ApertiumSystemTranslator>(); });
    controller.open();
    QLineEdit* field = controller.view()->searchBar()->field();
    field->setFocus();
    QWidget* viewport = controller.view()->clipList()->viewport();
    {
        ResultPaintWatcher shown;
        shown.listed = true;
        viewport->installEventFilter(&shown);
        QElapsedTimer wait;
        wait.start();
        while (!shown.painted && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        viewport->removeEventFilter(&shown);
    }

    // Type "deploy", then "qzx", then clear, over and over.
    QStringList steps;
    for (int i = 1; i <= 6; ++i)
        steps << QStringLiteral("deploy").left(i);
    steps << QStringLiteral("deployq") << QStringLiteral("deployqz") << QStringLiteral("deployqzx");
    for (int i = 8; i >= 0; --i)
        steps << QStringLiteral("deployqzx").left(i);

    const StallMeter meter;

    int step = 0;
    qint64 worstKeystroke = 0;
    double listedTotalMs = 0;
    const QString written = QStringLiteral("written while searching ").repeated(4400);
    ClipItem edited;
    edited.type = ClipType::text;
    if (interleaveWrites) {
        const QList<ClipItem>& clips = library.monitor->clips();
        const auto longText = std::find_if(clips.cbegin(), clips.cend(), [](const ClipItem& clip) {
            return clip.type == ClipType::text && clip.plainTextIsPrefix;
        });
        if (longText != clips.cend())
            edited = *longText;
    }
    for (auto _ : state) {
        if (interleaveWrites) {
            ClipItem clip;
            clip.id = ClipItem::newId();
            clip.createdAt = ClipItem::now();
            clip.type = ClipType::text;
            clip.plainText = written + QString::number(step);
            clip.contentHash = ClipboardParser::hash(clip.plainText->toUtf8());
            library.monitor->saveClip(clip);
            if (step % 9 == 0 && !edited.id.isEmpty())
                library.monitor->updateTextClip(edited, written + QStringLiteral("edited"));
        }
        const QString after = steps.at(step++ % steps.size());
        const Keystroke typed = typeUntilShown(library, field, viewport, after);
        state.SetIterationTime(double(typed.shownNs) / 1e9);
        worstKeystroke = std::max(worstKeystroke, typed.shownNs);
        const double listedAtMs = typed.listedMs;
        listedTotalMs += listedAtMs;
        if (!typed.shown) {
            state.SkipWithError("the search's clips were never painted");
            break;
        }
    }
    state.counters["listed_ms"]
        = benchmark::Counter(listedTotalMs, benchmark::Counter::kAvgIterations);
    state.counters["worst_ms"] = double(worstKeystroke) / 1e6;
    state.counters["gui_stall_ms"] = double(meter.worstNs()) / 1e6;
    state.counters["rss_MiB"] = double(residentKiB()) / 1024.0;
    controller.close();
}

void BM_SearchMemory20000Clips(benchmark::State& state)
{
    for (auto _ : state) {
        Library library(20000);
        DrawerWindowController controller(
            *library.monitor, *library.settings, [](const ClipItem&) {}, [] {},
            library.activeWindow, library.pointerMonitor, library.windowManager,
            [] { return std::make_unique<ApertiumSystemTranslator>(); });
        controller.open();
        QLineEdit* field = controller.view()->searchBar()->field();
        field->setFocus();
        QWidget* viewport = controller.view()->clipList()->viewport();
        {
            PaintWatcher first;
            viewport->installEventFilter(&first);
            waitForPaint(first);
            viewport->removeEventFilter(&first);
        }
        const QString word = QStringLiteral("depl");
        bool shown = true;
        for (int i = 1; i <= word.size() && shown; ++i)
            shown = typeUntilShown(library, field, viewport, word.left(i)).shown;
        const auto privateMiB = [] {
            const RendererMemory memory = RendererMemory::of();
            return double(memory.program().privateKiB + memory.renderers().privateKiB) / 1024.0;
        };
        const double searching = privateMiB();
        for (int i = word.size() - 1; i >= 0 && shown; --i)
            shown = typeUntilShown(library, field, viewport, word.left(i)).shown;
        if (!shown) {
            state.SkipWithError("the search's clips were never painted");
            break;
        }
        double finished = privateMiB();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            finished = std::min(finished, privateMiB());
        }
        state.counters["searching_private_MiB"] = searching;
        state.counters["finished_private_MiB"] = finished;
        controller.close();
    }
}
BENCHMARK(BM_SearchMemory20000Clips)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SearchKeystrokeToPaintedResult(benchmark::State& state)
{
    runSearchCycle(state, false);
}
BENCHMARK(BM_SearchKeystrokeToPaintedResult)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(90);

void BM_SearchWithWritesInterleaved(benchmark::State& state)
{
    runSearchCycle(state, true);
}
BENCHMARK(BM_SearchWithWritesInterleaved)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(90);

} // namespace
