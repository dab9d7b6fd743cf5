// The GUI thread's longest stall while the history is written or read in bulk, over 5,000 mixed
// clips (one in ten a text of about 100 KB, one in sixteen a picture with a file of its own) with
// the drawer open on the list: during a 50 MB text capture and a 3840x2160 PNG capture (another
// X client owns the clipboard), the edit of a 20 MB text in the preview (a keystroke and Save),
// a clear of the whole history, and a search that reads every text (typed letter by letter,
// then erased). Needs an X server: run it through tests/with-display.sh.
//
//   tests/with-display.sh build/bench/HistoryWriteStallBench
//
// Each iteration is one run: the stall is the longest gap between the ticks of a 5 ms timer on
// the GUI thread from the start of the action until the list shows its outcome and half a
// second more has passed (for what follows later: thumbnails, the preview's whole text).
// Reported: "gui_stall_ms" the mean of the runs' stalls, "gui_stall_worst_ms" the worst run's;
// real time = the run, tail excluded.

#include "Features/Drawer/ClipListView.h"
#include "Features/Drawer/DrawerPreviewSection.h"
#include "Features/Drawer/DrawerSearchBar.h"
#include "Features/Drawer/DrawerSelectionResetSignal.h"
#include "Features/Drawer/DrawerView.h"
#include "Features/Drawer/DrawerWindowController.h"
#include "Features/Drawer/Preview/EditableTextPreview.h"
#include "Platform/ApertiumSystemTranslator.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Support/BenchRuns.h"
#include "Support/CopiedContent.h"
#include "Support/DrawerLibrary.h"
#include "Support/MixedHistory.h"
#include "Support/StallMeter.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

constexpr int kClipCount = 5000;
constexpr int kRuns = 10;
constexpr int kTailMs = 500;
constexpr int kTimeoutMs = 60000;

// Notes a paint of the list once armed.
class ListPaintWatcher : public QObject
{
public:
    bool armed = false;
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && armed)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// The mixed history, its monitor and the drawer open on it.
struct OpenDrawer : DrawerLibrary
{
    OpenDrawer()
        : DrawerLibrary(kClipCount)
    {
        seed();
        open(std::make_unique<ClipRepository>(databasePath()));
        controller = std::make_unique<DrawerWindowController>(
            *monitor, *settings, [](const ClipItem&) {}, [] {}, activeWindow, pointerMonitor,
            windowManager, [] { return std::make_unique<ApertiumSystemTranslator>(); });
        controller->open();
        viewport()->installEventFilter(&watcher);
        settle();
    }
    ~OpenDrawer()
    {
        viewport()->removeEventFilter(&watcher);
        controller->close();
        controller.reset();
        if (owner) {
            owner->kill();
            owner->waitForFinished(2000);
        }
    }

    void seed()
    {
        seedMixedHistory(databasePath(), dir.filePath(QStringLiteral("picture.png")), kClipCount,
            dir.filePath(QStringLiteral("payloads")));
    }
    QWidget* viewport() const { return controller->view()->clipList()->viewport(); }

    // Everything handed over is through, the whole list is published and painted.
    bool settle()
    {
        watcher.armed = true;
        watcher.painted = false;
        controller->view()->clipList()->viewport()->update();
        const bool done = spinUntil(
            [&] {
                return monitor->pendingWrites() == 0 && monitor->clipsComplete() && watcher.painted;
            },
            kTimeoutMs);
        watcher.armed = false;
        return done;
    }

    // Another client takes the clipboard with the file's bytes as `mime`; the monitor is held
    // meanwhile, so that the capture starts with its next poll. False when the owner failed.
    bool takeClipboard(const QString& mime, const QString& file)
    {
        monitor->stop();
        auto next = std::make_unique<QProcess>();
        next->start(clipboardOwnerTool(), { "--format", mime + "=" + file });
        const bool ready = spinUntil(
            [&] { return next->canReadLine() && next->readLine().trimmed() == "ready"; }, 20000);
        if (owner)
            owner->waitForFinished(2000);
        owner = std::move(next);
        // The change counter moves once the selection notice arrives.
        const quint64 before = clipboard.changeCount();
        spinUntil([&] { return clipboard.changeCount() != before; }, 2000);
        return ready;
    }

    std::unique_ptr<DrawerWindowController> controller;
    ListPaintWatcher watcher;
    std::unique_ptr<QProcess> owner;
};

// Runs `act` kRuns times, each measured until `done` holds and the list has settled.
void measureRuns(benchmark::State& state, OpenDrawer& drawer,
    const std::function<bool(int)>& prepare, const std::function<void(int)>& act,
    const std::function<bool()>& done)
{
    double stallTotal = 0;
    double stallWorst = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!prepare(run)) {
            state.SkipWithError("the run could not be prepared");
            return;
        }
        state.ResumeTiming();
        QElapsedTimer clock;
        const StallMeter meter;
        clock.start();
        act(run);
        if (!spinUntil(done, kTimeoutMs) || !drawer.settle()) {
            state.SkipWithError("the action did not finish");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        spinFor(kTailMs);
        const double stall = double(meter.worstNsUntilNow()) / 1e6;
        stallTotal += stall;
        stallWorst = std::max(stallWorst, stall);
        ++run;
    }
    state.counters["gui_stall_ms"] = stallTotal / std::max(run, 1);
    state.counters["gui_stall_worst_ms"] = stallWorst;
}

void runCaptures(
    benchmark::State& state, const QString& mime, const std::function<QByteArray(int)>& content)
{
    if (!QFile::exists(clipboardOwnerTool())) {
        state.SkipWithError("clipboard-owner is not built (build the tests first)");
        return;
    }
    OpenDrawer drawer;
    const QString file = drawer.dir.filePath(QStringLiteral("content"));
    bool captured = false;
    QObject::connect(
        drawer.monitor.get(), &ClipboardMonitorService::clipCaptured, [&] { captured = true; });
    measureRuns(
        state, drawer,
        [&](int run) {
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(content(run)) < 0)
                return false;
            out.close();
            captured = false;
            return drawer.takeClipboard(mime, file);
        },
        [&](int) { drawer.monitor->start(); }, [&] { return captured; });
}

void BM_Capture50MBText(benchmark::State& state)
{
    runCaptures(state, QStringLiteral("text/plain"),
        [](int run) { return patternedText(50 * 1024 * 1024, run); });
}
BENCHMARK(BM_Capture50MBText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRuns);

void BM_Capture4KPicture(benchmark::State& state)
{
    // A photo-like picture: smooth gradients with fine texture, different in every run.
    QImage base(3840, 2160, QImage::Format_RGB32);
    for (int y = 0; y < base.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(base.scanLine(y));
        for (int x = 0; x < base.width(); ++x)
            line[x] = qRgb((x / 15) & 0xff, (y / 9) & 0xff, ((x ^ y) & 0x0f) * 8);
    }
    runCaptures(state, QStringLiteral("image/png"), [&base](int run) {
        QImage image = base;
        image.setPixel(run % image.width(), 0, qRgb(255, 255, 255));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    });
}
BENCHMARK(BM_Capture4KPicture)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRuns);

void BM_Edit20MBText(benchmark::State& state)
{
    OpenDrawer drawer;
    // The long text is the newest clip, selected when the drawer opens.
    ClipItem clip;
    clip.id = ClipItem::newId();
    clip.createdAt = ClipItem::now();
    clip.type = ClipType::text;
    clip.plainText = QString::fromLatin1(patternedText(20 * 1024 * 1024, 0));
    clip.contentHash = ClipboardParser::hash(clip.plainText->toUtf8());
    drawer.monitor->saveClip(clip);
    clip = ClipItem();
    drawer.settle();
    auto& reset = drawer.controller->selectionResetSignal();
    reset.setGeneration(reset.generation() + 1);
    DrawerView* view = drawer.controller->view();
    EditableTextPreview* editor = nullptr;
    bool saved = false;
    QObject::connect(drawer.monitor.get(), &ClipboardMonitorService::textClipUpdateFinished,
        [&](const QString&, bool ok) { saved = ok; });
    measureRuns(
        state, drawer,
        [&](int) {
            saved = false;
            // The editor holds the whole text once the preview has read it.
            return spinUntil(
                [&] {
                    editor = view->preview()->findChild<EditableTextPreview*>();
                    return editor && editor->isVisible() && editor->isEditable()
                        && !editor->isDirty() && !editor->showsWholeText();
                },
                20000);
        },
        [&](int) {
            QPlainTextEdit* field = editor->editor();
            field->setFocus();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, QStringLiteral("e"));
            QCoreApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_E, Qt::NoModifier, QStringLiteral("e"));
            QCoreApplication::sendEvent(field, &release);
            editor->save();
        },
        [&] {
            EditableTextPreview* shown = view->preview()->findChild<EditableTextPreview*>();
            return saved && shown && shown->isEditable() && !shown->isDirty();
        });
}
BENCHMARK(BM_Edit20MBText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRuns);

void BM_ClearWholeHistory(benchmark::State& state)
{
    OpenDrawer drawer;
    measureRuns(
        state, drawer,
        [&](int run) {
            if (run > 0) {
                drawer.seed();
                drawer.monitor->refresh();
            }
            return drawer.settle() && drawer.monitor->clips().size() >= kClipCount;
        },
        [&](int) { drawer.monitor->clearHistory(); },
        [&] { return drawer.monitor->pendingWrites() == 0 && drawer.monitor->clips().isEmpty(); });
}
BENCHMARK(BM_ClearWholeHistory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRuns);

void BM_SearchEveryText(benchmark::State& state)
{
    OpenDrawer drawer;
    QLineEdit* field = drawer.controller->view()->searchBar()->field();
    field->setFocus();
    // A word no clip holds: every text is read to its end, then the whole list comes back.
    const QString word = QStringLiteral("qzxv");
    const auto key = [&](int code, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QCoreApplication::sendEvent(field, &release);
    };
    const auto listed = [&](const QString& text) {
        return spinUntil(
            [&] {
                return drawer.monitor->searchText() == text && drawer.monitor->clipsComplete()
                    && (text.isEmpty() ? drawer.monitor->clips().size() >= kClipCount
                                       : drawer.monitor->clips().isEmpty());
            },
            kTimeoutMs);
    };
    bool typed = false;
    measureRuns(
        state, drawer, [&](int) { return field->text().isEmpty(); },
        [&](int) {
            typed = true;
            for (qsizetype i = 0; i < word.size() && typed; ++i) {
                key(word.at(i).toUpper().unicode(), word.at(i));
                typed = listed(word.left(i + 1));
            }
            for (qsizetype i = word.size() - 1; i >= 0 && typed; --i) {
                key(Qt::Key_Backspace, QString());
                typed = listed(word.left(i));
            }
        },
        [&] { return typed; });
}
BENCHMARK(BM_SearchEveryText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRuns);

} // namespace
