// The drawer with 5,000 clips: the slide as the X server shows it (first frame at the screen
// edge, fully in, frames and the largest gap between them), the cost of one slide frame, from
// open() to the first painted frame of the clip list, from a search keystroke to the repainted
// list, and the resident memory with the drawer open and after the Media tab was shown.
// Needs an X server: run it through tests/with-display.sh.
//
//   tests/with-display.sh build/bench/DrawerBench

#include "Data/Database/ClipRepository.h"
#include "Data/Payloads/PayloadStore.h"
#include "Features/Drawer/ClipListModel.h"
#include "Features/Drawer/ClipListView.h"
#include "Features/Drawer/ClipThumbnailCache.h"
#include "Features/Drawer/DrawerSearchBar.h"
#include "Features/Drawer/DrawerView.h"
#include "Features/Drawer/DrawerWindowController.h"
#include "Platform/CredentialStore.h"
#include "Platform/DefaultsStore.h"
#include "Platform/X11ActiveWindow.h"
#include "Platform/X11Clipboard.h"
#include "Platform/X11Display.h"
#include "Platform/X11KeystrokeSender.h"
#include "Platform/X11PointerMonitor.h"
#include "Platform/X11WindowManager.h"
#include "Pro/Vocabulary/VocabularyStore.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Settings/SettingsStore.h"
#include "Support/BenchProbes.h"
#include "Support/BenchRuns.h"
#include "Support/DrawerLibrary.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"
#include "Support/RendererMemory.h"
#include "Support/StallMeter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace {

constexpr int clipCount = 5000;

const QStringList words { "invoice", "meeting", "deploy", "kernel", "budget", "review", "release",
    "holiday", "server", "contract", "pipeline", "design", "schedule", "report", "backup",
    "payment", "ticket", "draft" };

// The monitor over a database of 5,000 mixed clips, made once for the whole run.
struct Library : DrawerLibrary
{
    Library()
        : DrawerLibrary(clipCount)
    {
        auto repository = std::make_unique<ClipRepository>(databasePath());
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
        open(std::move(repository));
    }
};

Library& library()
{
    static Library shared;
    return shared;
}

std::unique_ptr<DrawerWindowController> makeController()
{
    return library().makeDrawer();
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

using Clock = std::chrono::steady_clock;

// What the X server shows of a window, sampled as fast as a second client can ask, on its own
// connection and thread so that the drawer's event loop runs undisturbed meanwhile.
class ServerSampler
{
public:
    struct Sample
    {
        Clock::time_point at;
        int left = 0; // first screen column the window covers
        int visible = 0; // how many screen columns it covers (0 while unmapped)
    };

    ServerSampler(quint32 window, int screenWidth)
        : m_window(window)
        , m_screenWidth(screenWidth)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~ServerSampler() { stop(); }

    std::vector<Sample> stop()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_samples;
    }

private:
    void run()
    {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        Sample last { Clock::now(), -1, -1 };
        while (!m_stop) {
            auto attributesCookie = xcb_get_window_attributes(connection, m_window);
            auto geometryCookie = xcb_get_geometry(connection, m_window);
            auto positionCookie = xcb_translate_coordinates(connection, m_window, root, 0, 0);
            const XcbReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(connection, attributesCookie, nullptr));
            const XcbReply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(connection, geometryCookie, nullptr));
            const XcbReply<xcb_translate_coordinates_reply_t> position(
                xcb_translate_coordinates_reply(connection, positionCookie, nullptr));
            Sample sample { Clock::now(), 0, 0 };
            if (attributes && geometry && position
                && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
                const int from = std::max(0, int(position->dst_x));
                const int to = std::min(m_screenWidth, position->dst_x + int(geometry->width));
                sample.left = from;
                sample.visible = std::max(0, to - from);
            }
            if (sample.left != last.left || sample.visible != last.visible) {
                m_samples.push_back(sample);
                last = sample;
            }
        }
        xcb_disconnect(connection);
    }

    quint32 m_window;
    int m_screenWidth;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
    std::vector<Sample> m_samples;
};

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The hot key's action (toggle) to the drawer fully in, as the X server shows it: when the
// first columns appear at the screen edge, when the whole panel stands at its place, how many
// distinct frames came between and the largest gap between two of them. The iteration time is
// the time to fully in; the configured duration is 220 ms ("normal").
void BM_SlideInFromTheServer(benchmark::State& state)
{
    Library& lib = library();
    lib.settings->setDrawerAnimationSpeed(DrawerAnimationSpeed::normal);
    auto controller = makeController();
    controller->open();
    spinUntil([&] { return false; }, 400);
    waitHidden(*controller);
    const quint32 window = static_cast<quint32>(controller->panel()->winId());
    const QRect shown = controller->frame(false);
    const int screenWidth = shown.x() + shown.width();
    std::vector<double> first, in, frames, gaps;
    for (auto _ : state) {
        spinUntil([&] { return false; }, 150);
        ServerSampler sampler(window, screenWidth);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const Clock::time_point start = Clock::now();
        controller->toggle();
        spinUntil([&] { return false; }, 450);
        const auto samples = sampler.stop();
        std::optional<Clock::time_point> firstFrame, fullyIn;
        int frameCount = 0;
        double largestGap = 0;
        std::optional<Clock::time_point> previous;
        for (const auto& sample : samples) {
            if (sample.at < start || sample.visible <= 0 || fullyIn) {
                continue;
            }
            if (!firstFrame) {
                firstFrame = sample.at;
            }
            ++frameCount;
            if (previous) {
                largestGap = std::max(largestGap, msBetween(*previous, sample.at));
            }
            previous = sample.at;
            if (sample.left == shown.x() && sample.visible == shown.width()) {
                fullyIn = sample.at;
            }
        }
        const double inMs = fullyIn ? msBetween(start, *fullyIn) : 5000;
        state.SetIterationTime(inMs / 1000.0);
        first.push_back(firstFrame ? msBetween(start, *firstFrame) : 5000);
        in.push_back(inMs);
        frames.push_back(frameCount);
        gaps.push_back(largestGap);
        waitHidden(*controller);
    }
    state.counters["first_frame_ms"] = meanOf(first);
    state.counters["fully_in_ms"] = meanOf(in);
    state.counters["fully_in_worst_ms"] = worstOf(in);
    state.counters["frames"] = meanOf(frames);
    state.counters["largest_gap_ms"] = meanOf(gaps);
    state.counters["largest_gap_worst_ms"] = worstOf(gaps);
    lib.settings->setDrawerAnimationSpeed(DrawerAnimationSpeed::fast);
}
BENCHMARK(BM_SlideInFromTheServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// One frame of the slide: the panel shown that far, everything it triggers in the program
// handled, and the X server done with the requests.
void BM_SlideFrame(benchmark::State& state)
{
    auto controller = makeController();
    controller->open();
    spinUntil([&] { return false; }, 600);
    const int full = controller->frame(false).width();
    xcb_connection_t* connection = X11Display::qtConnection();
    int step = 0;
    for (auto _ : state) {
        controller->showSlideFrame(full - 40 - (step++ % 40) * 8);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const XcbReply<xcb_get_input_focus_reply_t> synced(
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    controller->showSlideFrame(full);
    waitHidden(*controller);
}
BENCHMARK(BM_SlideFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);

// Resident memory with the drawer open on the All tab, then after the Media tab was shown with
// its thumbnails decoded; the renderers that decoded them apart and summed with the program.
void BM_ResidentMemory(benchmark::State& state)
{
    Library& lib = library();
    auto controller = makeController();
    for (auto _ : state) {
        controller->open();
        spinUntil([&] { return false; }, 600);
        state.counters["open_MiB"] = residentKiB() / 1024.0;
        RendererMemory::of().report(state, "open");
        lib.monitor->setFilter(ClipFilter::media);
        lib.monitor->refresh();
        spinUntil(
            [&] { return controller->view()->clipModel()->thumbnails().pendingCount() == 0; });
        spinUntil([&] { return false; }, 300);
        state.counters["after_media_MiB"] = residentKiB() / 1024.0;
        RendererMemory::of().report(state, "after_media");
        lib.monitor->setFilter(ClipFilter::all);
        lib.monitor->refresh();
        waitHidden(*controller);
    }
}
BENCHMARK(BM_ResidentMemory)->Iterations(1);

// The very first open: the panel, the view and the 5,000-row model are made (/0), or were made
// by prepare() in the idle time before, as the program does after its start (/1). The first run
// of a process is the one that also loads the fonts and builds the styles; run each case alone
// for it (--benchmark_filter=BM_FirstOpenToFirstPaint/0): first_ms and first_stall_ms (the GUI
// thread's longest stall from open() to the paint) are that run's.
void BM_FirstOpenToFirstPaint(benchmark::State& state)
{
    const bool prepared = state.range(0) != 0;
    library();
    std::vector<double> runs, stalls;
    for (auto _ : state) {
        auto controller = makeController();
        if (prepared) {
            controller->prepare();
            spinFor(300);
        }
        StallMeter meter;
        QElapsedTimer clock;
        clock.start();
        controller->open();
        PaintWatcher watcher;
        controller->view()->clipList()->viewport()->installEventFilter(&watcher);
        waitForPaint(watcher);
        runs.push_back(clock.nsecsElapsed() / 1e6);
        stalls.push_back(meter.worstNsUntilNow() / 1e6);
        state.SetIterationTime(runs.back() / 1000.0);
        controller->view()->clipList()->viewport()->removeEventFilter(&watcher);
        waitHidden(*controller);
    }
    state.counters["first_ms"] = runs.front();
    state.counters["first_stall_ms"] = stalls.front();
    state.counters["stall_ms"] = meanOf(stalls);
}
BENCHMARK(BM_FirstOpenToFirstPaint)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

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
    waitForWholeList(*library().monitor);
    state.counters["listed"] = static_cast<double>(library().monitor->clips().size());
    state.counters["rss_MiB"] = residentKiB() / 1024.0;
    waitHidden(*controller);
}
BENCHMARK(BM_SearchKeystrokeToRepaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

// One screen pixel as the X server shows it, read on a second connection and thread as fast as
// it answers; the time it first differs from what it showed when the watch began.
class EdgePixelWatch
{
public:
    EdgePixelWatch(int x, int y)
        : m_x(x)
        , m_y(y)
    {
        m_thread = std::thread([this] { run(); });
        while (!m_ready) {
            std::this_thread::yield();
        }
    }
    ~EdgePixelWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    std::optional<Clock::time_point> changedAt() const
    {
        if (!m_changed) {
            return std::nullopt;
        }
        return m_changedAt;
    }

private:
    void run()
    {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const bool usable = !xcb_connection_has_error(connection);
        const xcb_window_t root
            = usable ? xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root : 0;
        const auto read = [&]() -> std::optional<quint32> {
            const XcbReply<xcb_get_image_reply_t> image(xcb_get_image_reply(connection,
                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, m_x, m_y, 1, 1, ~0u),
                nullptr));
            if (!image || xcb_get_image_data_length(image.get()) < 4) {
                return std::nullopt;
            }
            quint32 pixel = 0;
            std::memcpy(&pixel, xcb_get_image_data(image.get()), 4);
            return pixel;
        };
        const std::optional<quint32> before = usable ? read() : std::nullopt;
        m_ready = true;
        while (before && !m_stop && !m_changed) {
            const std::optional<quint32> now = read();
            if (now && *now != *before) {
                m_changedAt = Clock::now();
                m_changed = true;
            }
        }
        xcb_disconnect(connection);
    }

    int m_x;
    int m_y;
    std::atomic<bool> m_ready { false };
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_changed { false };
    Clock::time_point m_changedAt;
    std::thread m_thread;
};

// The first opening after the start against the ones after it, each from open() to the first
// frame whose pixels the X server shows at the screen edge (read back by a second client on its
// own thread, not the program's word for it). Prepared in the start's idle work as the program
// does it. Only the first opening of a process is a first one: run it alone in a fresh process
// (--benchmark_filter=BM_FirstOpenAgainstLaterOnes), several times for a spread.
void BM_FirstOpenAgainstLaterOnes(benchmark::State& state)
{
    Library& lib = library();
    lib.settings->setDrawerAnimationSpeed(DrawerAnimationSpeed::normal);
    std::vector<double> later;
    double first = 0;
    for (auto _ : state) {
        auto controller = makeController();
        controller->prepare();
        spinFor(500);
        const QRect place = controller->frame(false);
        const int edge = place.x() + place.width() - 1;
        const auto shownAtEdge = [&] {
            // The column at the screen edge where the slide's first frame appears, against what
            // it showed before the opening.
            return std::make_unique<EdgePixelWatch>(edge, place.y() + place.height() / 2);
        };
        const auto openOnce = [&] {
            auto watch = shownAtEdge();
            const Clock::time_point start = Clock::now();
            controller->open();
            spinUntil([&] { return watch->changedAt().has_value(); }, 5000);
            const double ms = watch->changedAt() ? msBetween(start, *watch->changedAt()) : 5000;
            spinFor(400);
            waitHidden(*controller);
            spinFor(150);
            return ms;
        };
        first = openOnce();
        for (int i = 0; i < 10; ++i) {
            later.push_back(openOnce());
        }
        state.SetIterationTime(first / 1000.0);
    }
    std::vector<double> sorted = later;
    std::sort(sorted.begin(), sorted.end());
    state.counters["first_ms"] = first;
    state.counters["later_median_ms"] = sorted.empty() ? 0 : sorted.at(sorted.size() / 2);
    state.counters["later_worst_ms"] = worstOf(later);
    lib.settings->setDrawerAnimationSpeed(DrawerAnimationSpeed::fast);
}
BENCHMARK(BM_FirstOpenAgainstLaterOnes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
