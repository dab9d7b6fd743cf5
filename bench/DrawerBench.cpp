// The drawer with 5,000 clips: from open() to the first painted frame of the clip list, from a
// search keystroke to the repainted list, and the resident memory with the drawer open.
// Needs an X server: run it through tests/with-display.sh.
//
//   tests/with-display.sh build/bench/DrawerBench

#include "App/SettingsStore.h"
#include "Data/Database/ClipRepository.h"
#include "Data/Payloads/PayloadStore.h"
#include "Features/Drawer/ClipListView.h"
#include "Features/Drawer/DrawerSearchBar.h"
#include "Features/Drawer/DrawerWindowController.h"
#include "Platform/CredentialStore.h"
#include "Platform/DefaultsStore.h"
#include "Platform/X11ActiveWindow.h"
#include "Platform/X11Clipboard.h"
#include "Platform/X11KeystrokeSender.h"
#include "Pro/Vocabulary/VocabularyStore.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int clipCount = 5000;

// Notes when a widget has been painted.
class PaintWatcher : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

const QStringList words { "invoice", "meeting", "deploy", "kernel", "budget", "review", "release",
    "holiday", "server", "contract", "pipeline", "design", "schedule", "report", "backup",
    "payment", "ticket", "draft" };

// The monitor over a database of 5,000 mixed clips, made once for the whole run.
struct Library
{
    Library()
    {
        defaults.setInteger(QStringLiteral("history_max_count"), clipCount);
        defaults.setString(QStringLiteral("drawer_animation_speed"), QStringLiteral("fast"));
        settings = std::make_unique<SettingsStore>(defaults, credentials, QStringList {});
        auto repository
            = std::make_unique<ClipRepository>(dir.filePath(QStringLiteral("clips.sqlite")));
        QStringList pictures;
        for (int i = 0; i < 20; ++i) {
            QImage image(1600, 1000, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 17, 160, 200));
            pictures << dir.filePath(QStringLiteral("picture-%1.png").arg(i));
            image.save(pictures.last(), "PNG");
        }
        const double start = ClipItem::now() - clipCount;
        for (int i = 0; i < clipCount; ++i) {
            ClipItem clip;
            clip.id = ClipItem::newId();
            clip.createdAt = start + i;
            clip.sourceApp = QStringLiteral("Editor");
            if (i % 16 == 0) {
                clip.type = ClipType::media;
                clip.payloadPath = pictures.at(i % pictures.size());
            } else if (i % 25 == 0) {
                clip.type = ClipType::document;
                clip.plainText = QStringLiteral("/home/user/Documents/%1-%2.pdf")
                                     .arg(words.at(i % words.size()))
                                     .arg(i);
            } else {
                clip.type = ClipType::text;
                clip.plainText
                    = QStringLiteral("%1 %2 note number %3 with some more words")
                          .arg(words.at(i % words.size()), words.at((i * 7) % words.size()))
                          .arg(i);
            }
            clip.contentHash = QString::number(i).rightJustified(64, QLatin1Char('0'));
            (void)repository->insert(clip);
        }
        monitor = std::make_unique<ClipboardMonitorService>(*settings, std::move(repository),
            std::make_unique<PayloadStore>(dir.filePath(QStringLiteral("payloads"))),
            std::make_unique<ClipboardParser>(), clipboard, activeWindow, keystrokes, vocabulary);
    }

    QTemporaryDir dir;
    VocabularyStore vocabulary { dir.filePath(QStringLiteral("vocabulary.json")) };
    InMemoryDefaultsStore defaults;
    InMemoryCredentialStore credentials;
    std::unique_ptr<SettingsStore> settings;
    X11Clipboard clipboard;
    X11ActiveWindow activeWindow;
    X11KeystrokeSender keystrokes;
    std::unique_ptr<ClipboardMonitorService> monitor;
};

Library& library()
{
    static Library shared;
    return shared;
}

std::unique_ptr<DrawerWindowController> makeController()
{
    Library& lib = library();
    return std::make_unique<DrawerWindowController>(
        *lib.monitor, *lib.settings, [](const ClipItem&) {}, [] {});
}

// Spins the event loop until watcher saw a paint (or 5 s pass).
void waitForPaint(PaintWatcher& watcher)
{
    QElapsedTimer guard;
    guard.start();
    while (!watcher.painted && guard.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void waitHidden(DrawerWindowController& controller)
{
    controller.close();
    QElapsedTimer guard;
    guard.start();
    while (controller.isShown() && guard.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return 0;
}

// The very first open: the panel, the view and the 5,000-row model are made.
void BM_FirstOpenToFirstPaint(benchmark::State& state)
{
    library();
    for (auto _ : state) {
        auto controller = makeController();
        QElapsedTimer clock;
        clock.start();
        controller->open();
        PaintWatcher watcher;
        controller->view()->clipList()->viewport()->installEventFilter(&watcher);
        waitForPaint(watcher);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        controller->view()->clipList()->viewport()->removeEventFilter(&watcher);
        waitHidden(*controller);
    }
}
BENCHMARK(BM_FirstOpenToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Opening again (the hot key), the panel already made.
void BM_OpenToFirstPaint(benchmark::State& state)
{
    auto controller = makeController();
    controller->open();
    waitHidden(*controller);
    for (auto _ : state) {
        PaintWatcher watcher;
        QElapsedTimer clock;
        clock.start();
        controller->open();
        controller->view()->clipList()->viewport()->installEventFilter(&watcher);
        waitForPaint(watcher);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        controller->view()->clipList()->viewport()->removeEventFilter(&watcher);
        state.counters["rss_MiB"] = residentKiB() / 1024.0;
        waitHidden(*controller);
    }
}
BENCHMARK(BM_OpenToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// One keystroke in the search field (alternately a letter and Backspace) until the list
// shows the new result: the monitor's query over 5,000 clips, the model reset and the paint.
void BM_SearchKeystrokeToRepaint(benchmark::State& state)
{
    auto controller = makeController();
    controller->open();
    QLineEdit* field = controller->view()->searchBar()->field();
    field->setFocus();
    bool typeLetter = true;
    for (auto _ : state) {
        PaintWatcher watcher;
        controller->view()->clipList()->viewport()->installEventFilter(&watcher);
        const int key = typeLetter ? Qt::Key_E : Qt::Key_Backspace;
        const QString text = typeLetter ? QStringLiteral("e") : QString();
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(field, &release);
        waitForPaint(watcher);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        controller->view()->clipList()->viewport()->removeEventFilter(&watcher);
        typeLetter = !typeLetter;
    }
    state.counters["listed"] = static_cast<double>(library().monitor->clips().size());
    state.counters["rss_MiB"] = residentKiB() / 1024.0;
    waitHidden(*controller);
}
BENCHMARK(BM_SearchKeystrokeToRepaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

} // namespace
