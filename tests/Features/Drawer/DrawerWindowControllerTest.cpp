#include "Features/Drawer/DrawerWindowController.h"

#include "Features/Drawer/DrawerAlertSheet.h"
#include "Features/Drawer/DrawerBannerButton.h"
#include "Features/Drawer/DrawerFooterBar.h"
#include "Features/Drawer/DrawerGeometry.h"
#include "Features/Drawer/DrawerPanel.h"
#include "Features/Drawer/DrawerPreviewSection.h"
#include "Features/Drawer/DrawerSearchBar.h"
#include "Features/Drawer/DrawerSelectionResetSignal.h"
#include "Features/Drawer/DrawerTestFixture.h"
#include "Features/Drawer/DrawerView.h"
#include "Features/Drawer/Preview/ClipContentPreview.h"
#include "Features/Drawer/Preview/ClipPreviewPane.h"
#include "Features/Drawer/Preview/DocumentPreviewWindowController.h"
#include "Features/Drawer/Preview/ImagePreviewWindowController.h"
#include "Platform/ApertiumSystemTranslator.h"
#include "Platform/X11PointerMonitor.h"
#include "Platform/X11WindowManager.h"
#include "Support/HelperWindow.h"
#include "Support/PngFixtures.h"
#include "Support/RealInput.h"
#include "Support/RunUntil.h"
#include "Support/ServerWindowWatch.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Generous, since every slide step waits for the window manager, which is slow on a busy
// machine; the waits end as soon as the signal comes.
constexpr int slideTimeoutMs = 10000;

// Waits until the spy has seen `count` emissions in all. Unlike QSignalSpy::wait, it also
// counts an emission that came while a synchronous call (a key click, a process run) was
// processing events: on a busy machine a whole slide can finish inside such a call.
bool arrived(const QSignalSpy& spy, int count = 1)
{
    return runUntil([&] { return spy.count() >= count; }, slideTimeoutMs);
}

bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

class DrawerWindowControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller = std::make_unique<DrawerWindowController>(
            *f.monitor, *f.settings, [this](const ClipItem& clip) { onPaste(clip); },
            [this] { ++settingsOpened; }, f.activeWindow, pointerMonitor, windowManager,
            [] { return std::make_unique<ApertiumSystemTranslator>(); });
    }
    void TearDown() override { controller.reset(); }

    void onPaste(const ClipItem& clip)
    {
        pasted << clip.id;
        // What the window manager says at the moment of the paste: the keystroke goes there.
        activeAtPaste << f.activeWindow.activeWindowId().value_or(0);
        panelShownAtPaste << controller->isShown();
    }

    void openAndWait()
    {
        QSignalSpy in(controller.get(), &DrawerWindowController::slideInFinished);
        controller->open();
        ASSERT_TRUE(arrived(in));
    }
    void closeAndWait()
    {
        QSignalSpy out(controller.get(), &DrawerWindowController::hidden);
        controller->close();
        ASSERT_TRUE(arrived(out));
    }
    QRect screenArea() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // Nothing more is to come from the controller: no slide runs and no paste waits for its
    // window, the two things its timers (its children) stand for.
    bool settled() const
    {
        const QList<QTimer*> timers = controller->findChildren<QTimer*>();
        return std::none_of(
            timers.begin(), timers.end(), [](const QTimer* timer) { return timer->isActive(); });
    }

    DrawerTestFixture f;
    X11PointerMonitor pointerMonitor;
    X11WindowManager windowManager;
    std::unique_ptr<DrawerWindowController> controller;
    QStringList pasted;
    QList<quint32> activeAtPaste;
    QList<bool> panelShownAtPaste;
    int settingsOpened = 0;
};

TEST_F(DrawerWindowControllerTest, SlidesInAtTheRightEdgeWithTheClampedWidthAndOutAgain)
{
    f.settings->setDrawerWidth(200);
    f.settings->setDrawerAnimationSpeed(DrawerAnimationSpeed::slow);
    EXPECT_EQ(controller->panel(), nullptr); // made on first open only
    QSignalSpy in(controller.get(), &DrawerWindowController::slideInFinished);
    controller->open();
    ASSERT_NE(controller->panel(), nullptr);
    // Watched from the server from the first frame on: the slide has not moved it yet.
    ServerWindowWatch watch(static_cast<quint32>(controller->panel()->winId()));
    ASSERT_TRUE(watch.isConnected());
    ASSERT_TRUE(arrived(in));

    const QRect area = screenArea();
    const QRect shown = DrawerGeometry::frame(area, DrawerEdge::right, 320, false);
    // Every placement the server made is the whole panel, moving only inwards, and the last
    // one is where it belongs. How many there were depends on how busy the machine is.
    const QList<QRect> placements = watch.placements();
    ASSERT_FALSE(placements.isEmpty());
    int lastX = area.right() + 1;
    for (const QRect& place : placements) {
        EXPECT_EQ(place.size(), shown.size()) << "resized during the slide";
        EXPECT_LE(place.x(), lastX);
        EXPECT_GE(place.x(), shown.x());
        lastX = place.x();
    }
    EXPECT_EQ(placements.last(), shown);
    EXPECT_EQ(watch.geometry(), shown);
    EXPECT_TRUE(controller->panel()->isActiveWindow());
    EXPECT_TRUE(controller->view()->searchBar()->field()->hasFocus());

    closeAndWait();
    EXPECT_FALSE(controller->panel()->isVisible());
    EXPECT_FALSE(controller->isShown());
    // The unmap request may still sit in the toolkit's output buffer when the panel says hidden.
    EXPECT_TRUE(runUntil([&] { return !watch.isViewable(); }, 5000));
}

TEST_F(DrawerWindowControllerTest, EveryFrameOfTheSlideShowsOnlyPaintedColumns)
{
    openAndWait();
    DrawerPanel* panel = controller->panel();
    ServerWindowWatch watch(static_cast<quint32>(panel->winId()));
    ASSERT_TRUE(watch.isConnected());
    const QRect area = screenArea();
    const QImage drawn = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);

    // Each frame brings columns on screen that the server held no pixels for; they must show
    // the panel's own rendering at once, before the event loop runs again.
    for (const DrawerEdge edge : { DrawerEdge::right, DrawerEdge::left }) {
        SCOPED_TRACE(edge == DrawerEdge::right ? "right edge" : "left edge");
        f.settings->setDrawerEdge(edge);
        controller->showSlideFrame(0);
        for (const int revealed : { 60, 180, 300, 420 }) {
            SCOPED_TRACE(revealed);
            controller->showSlideFrame(revealed);
            ASSERT_FALSE(watch.placements().isEmpty());
            const ServerWindowWatch::Snapshot frame = watch.snapshot();
            EXPECT_EQ(frame.geometry, DrawerGeometry::slideFrame(area, edge, 420, revealed));
            ASSERT_EQ(frame.visible.width(), revealed);
            ASSERT_EQ(frame.visible.height(), frame.geometry.height());
            for (int column = 0; column < frame.visible.width(); ++column) {
                const int panelColumn = frame.firstColumn + column;
                int matching = 0;
                for (int y = 0; y < frame.visible.height(); y += 4) {
                    const QRgb a = frame.visible.pixel(column, y);
                    const QRgb b = drawn.pixel(panelColumn, y);
                    const int difference = std::abs(qRed(a) - qRed(b))
                        + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
                    matching += difference <= 24 ? 1 : 0;
                }
                // A caret may blink between the reference and the frame; an unpainted column
                // differs almost everywhere.
                ASSERT_GE(matching * 10, (frame.visible.height() / 4) * 9)
                    << "unpainted column " << panelColumn;
            }
        }
    }
}

TEST_F(DrawerWindowControllerTest, EdgeAndWidthChangesMoveThePanelAtOnce)
{
    f.settings->setDrawerAnimationSpeed(DrawerAnimationSpeed::fast);
    openAndWait();
    const QRect area = screenArea();
    f.settings->setDrawerWidth(900);
    EXPECT_EQ(controller->panel()->geometry(),
        DrawerGeometry::frame(area, DrawerEdge::right, 520, false));
    EXPECT_EQ(controller->view()->width(), 520);
    closeAndWait();

    // Changed while hidden, the new edge is where the next opening comes in from.
    f.settings->setDrawerEdge(DrawerEdge::left);
    f.settings->setDrawerWidth(420);
    f.settings->setDrawerAnimationSpeed(DrawerAnimationSpeed::slow);
    ServerWindowWatch watch(static_cast<quint32>(controller->panel()->winId()));
    ASSERT_TRUE(watch.isConnected());
    watch.placements(); // the width change made while hidden
    QSignalSpy in(controller.get(), &DrawerWindowController::slideInFinished);
    controller->open();
    ASSERT_TRUE(arrived(in));
    // The whole panel, at its full size, stands partly beyond the left edge: its inner (right)
    // edge comes in first.
    const QList<QRect> placements = watch.placements();
    ASSERT_FALSE(placements.isEmpty());
    int lastRight = area.left() - 1;
    for (const QRect& place : placements) {
        EXPECT_EQ(place.size(), QSize(420, area.height()));
        EXPECT_GE(place.right(), lastRight);
        EXPECT_LE(place.left(), area.left());
        lastRight = place.right();
    }
    const QRect shown = DrawerGeometry::frame(area, DrawerEdge::left, 420, false);
    EXPECT_EQ(placements.last(), shown);
    ASSERT_TRUE(runUntil([&] { return controller->panel()->geometry() == shown; }, 5000));
    EXPECT_EQ(controller->view()->geometry(), QRect(0, 0, 420, area.height()));
}

TEST_F(DrawerWindowControllerTest, EscapeClosesWithoutPastingAndIsAlwaysSwallowed)
{
    f.add(ClipType::text, QStringLiteral("keep"));
    openAndWait();
    QSignalSpy out(controller.get(), &DrawerWindowController::hidden);
    QTest::keyClick(controller->panel()->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(arrived(out));
    EXPECT_TRUE(pasted.isEmpty());

    DrawerPanel bare;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    escape.ignore();
    QCoreApplication::sendEvent(&bare, &escape);
    EXPECT_TRUE(escape.isAccepted());
}

TEST_F(DrawerWindowControllerTest, EveryOpenSelectsTheNewestClipAgain)
{
    const ClipItem older = f.add(ClipType::text, QStringLiteral("older"));
    const ClipItem newer = f.add(ClipType::text, QStringLiteral("newer"));
    openAndWait();
    EXPECT_EQ(controller->selectionResetSignal().generation(), 1);
    QTest::keyClick(controller->panel()->windowHandle(), Qt::Key_Down);
    EXPECT_EQ(controller->view()->selectedClipID(), older.id);
    closeAndWait();
    openAndWait();
    EXPECT_EQ(controller->selectionResetSignal().generation(), 2);
    EXPECT_EQ(controller->view()->selectedClipID(), newer.id);
}

TEST_F(DrawerWindowControllerTest, KeysReachTheDrawerAfterEachAlertCloses)
{
    const ClipItem older = f.add(ClipType::text, QStringLiteral("older"));
    const ClipItem newer = f.add(ClipType::text, QStringLiteral("newer"));
    f.monitor->setBannerMessage(QStringLiteral("A message to read in full"));
    openAndWait();
    const auto panelId = static_cast<quint32>(controller->panel()->winId());
    ASSERT_TRUE(
        runUntil([&] { return windowManager.focusedWindow().value_or(0) == panelId; }, 5000));
    DrawerView* view = controller->view();

    const auto clickOn = [](QWidget* widget) {
        const QPoint at = widget->mapToGlobal(widget->rect().center());
        return xdotool(
            { "mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1" });
    };
    struct Case
    {
        const char* label;
        bool detail; // the banner's full-text alert, else the clear alert
        QString key; // typed to close it; empty: the cancel button is clicked
    };
    const Case cases[] = {
        { "clear alert, Escape", false, QStringLiteral("Escape") },
        { "clear alert, Return", false, QStringLiteral("Return") },
        { "clear alert, Cancel clicked", false, QString() },
        { "message detail, Escape", true, QStringLiteral("Escape") },
        { "message detail, OK clicked", true, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(clickOn(c.detail ? static_cast<QWidget*>(view->banner())
                                     : static_cast<QWidget*>(view->footer()->clearButton())));
        const auto alert
            = [&] { return c.detail ? view->messageDetailAlert() : view->clearAlert(); };
        ASSERT_TRUE(runUntil([&] { return alert() != nullptr; }, 5000));
        if (c.key.isEmpty()) {
            ASSERT_TRUE(clickOn(alert()->buttons().at(c.detail ? 1 : 0)));
        } else {
            ASSERT_TRUE(xdotool({ "key", c.key }));
        }
        ASSERT_TRUE(runUntil([&] { return alert() == nullptr; }, 5000));
        EXPECT_TRUE(controller->isShown());
        EXPECT_EQ(f.monitor->clips().size(), 2);

        // Real key presses after the alert: the drawer's keys work at once.
        ASSERT_EQ(view->selectedClipID(), newer.id);
        ASSERT_TRUE(xdotool({ "key", "Down" }));
        ASSERT_TRUE(runUntil([&] { return view->selectedClipID() == older.id; }, 5000));
        ASSERT_TRUE(xdotool({ "key", "Up" }));
        ASSERT_TRUE(runUntil([&] { return view->selectedClipID() == newer.id; }, 5000));
        EXPECT_EQ(windowManager.focusedWindow().value_or(0), panelId);
    }
    EXPECT_TRUE(pasted.isEmpty());
}

// A preview window opened from the pane and closed by the window manager (Alt+F4, as its close
// button does) gives the keyboard back to the open drawer: the next real key moves its selection.
TEST_F(DrawerWindowControllerTest, ClosingAPreviewWindowGivesTheKeyboardBackToTheDrawer)
{
    QFile png(f.dir.filePath(QStringLiteral("shot.png")));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(pngfixtures::solidPng(QSize(300, 200), Qt::darkCyan));
    png.close();
    const ClipItem below = f.add(ClipType::text, QStringLiteral("below"));
    // A picture copied as a file: the document window.
    const ClipItem file = f.add(ClipType::media, png.fileName());
    // A pasted picture, held as a payload: the picture window.
    ClipItem picture;
    picture.id = ClipItem::newId();
    picture.createdAt = ClipItem::now() + 60;
    picture.type = ClipType::media;
    picture.payloadPath = png.fileName();
    picture.contentHash = QString(64, QLatin1Char('e'));
    ASSERT_TRUE(f.monitor->repository().insert(picture).ok());
    f.monitor->refresh();
    openAndWait();
    const auto panelId = static_cast<quint32>(controller->panel()->winId());
    const auto focused = [&] { return windowManager.focusedWindow().value_or(0); };
    ASSERT_TRUE(runUntil([&] { return focused() == panelId; }, 5000));
    DrawerView* view = controller->view();
    ClipPreviewPane* pane = view->preview()->pane();
    const auto selected = [&](const ClipItem& clip) {
        return runUntil([&] { return view->selectedClipID() == clip.id; }, 5000);
    };

    struct Case
    {
        const char* label;
        ClipItem clip;
        ClipItem next; // one row down
        PreviewWindowController& windows;
    };
    const Case cases[] = {
        { "picture window", picture, file, ImagePreviewWindowController::shared() },
        { "document window", file, below, DocumentPreviewWindowController::shared() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (view->selectedClipID() != c.clip.id) {
            ASSERT_TRUE(realinput::key(QStringLiteral("Down")));
            ASSERT_TRUE(selected(c.clip));
        }
        ASSERT_TRUE(runUntil(
            [&] {
                const ClipContentPreview* shown = pane->clipPreview();
                return shown && shown->clip().id == c.clip.id
                    && shown->shown() != ClipContentPreview::Shown::pending;
            },
            10000));

        // Opened with a click on the pane's preview; the window manager gives it the keyboard.
        ASSERT_TRUE(realinput::click(pane->clipPreview()));
        ASSERT_TRUE(
            runUntil([&] { return c.windows.window() && c.windows.window()->isVisible(); }, 10000));
        const auto windowId = static_cast<quint32>(c.windows.window()->winId());
        ASSERT_TRUE(runUntil([&] { return focused() == windowId; }, 10000));

        // The pointer where the user left it, over the window and away from the drawer: what
        // it points at after the window goes is no window of the program.
        const QPoint middle = c.windows.window()->geometry().center();
        ASSERT_FALSE(controller->panel()->geometry().contains(middle));
        ASSERT_TRUE(realinput::xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"),
            QString::number(middle.x()), QString::number(middle.y()) }));
        ASSERT_TRUE(realinput::key(QStringLiteral("alt+F4")));
        ASSERT_TRUE(runUntil([&] { return !c.windows.window()->isVisible(); }, 10000));
        EXPECT_TRUE(controller->isShown());

        // The keyboard is the drawer's again: a real arrow moves the selection, and back.
        EXPECT_TRUE(runUntil([&] { return focused() == panelId; }, 3000))
            << "the keyboard is with window " << focused();
        ASSERT_TRUE(realinput::key(QStringLiteral("Down")));
        EXPECT_TRUE(selected(c.next)) << "the arrow reached nothing";
        ASSERT_TRUE(realinput::key(QStringLiteral("Up")));
        ASSERT_TRUE(selected(c.clip));
    }
    EXPECT_TRUE(pasted.isEmpty());
}

TEST_F(DrawerWindowControllerTest, QuickTogglesEndHiddenAndOpeningDuringTheSlideOutStaysOpen)
{
    f.settings->setDrawerAnimationSpeed(DrawerAnimationSpeed::slow);
    openAndWait();
    QSignalSpy out(controller.get(), &DrawerWindowController::hidden);
    controller->toggle();
    controller->toggle(); // still visible while sliding out: closes again
    ASSERT_TRUE(arrived(out));
    ASSERT_TRUE(runUntil([&] { return settled(); }, slideTimeoutMs));
    EXPECT_EQ(out.count(), 1);
    EXPECT_FALSE(controller->isShown());

    openAndWait();
    controller->close();
    ASSERT_TRUE(controller->isShown()); // sliding out
    QSignalSpy in(controller.get(), &DrawerWindowController::slideInFinished);
    controller->open(); // from the status menu, while it slides out
    ASSERT_TRUE(arrived(in));
    ASSERT_TRUE(runUntil([&] { return settled(); }, slideTimeoutMs));
    EXPECT_TRUE(controller->isShown());
    EXPECT_EQ(controller->revealedWidth(), 420);
}

TEST_F(DrawerWindowControllerTest, AutoClosePasteGoesToTheRememberedWindowAfterTheSlideOut)
{
    const ClipItem clip = f.add(ClipType::text, QStringLiteral("to paste"));
    HelperWindow helper({ QStringLiteral("--geometry"), QStringLiteral("100,100,400,120") });
    const quint32 helperId = helper.waitUntilReady();
    ASSERT_NE(helperId, 0u);
    ASSERT_TRUE(
        runUntil([&] { return f.activeWindow.activeWindowId().value_or(0) == helperId; }, 5000));

    openAndWait();
    EXPECT_EQ(controller->rememberedWindow(), helperId);
    ASSERT_TRUE(runUntil([&] { return controller->panel()->isActiveWindow(); }, 5000));
    QTest::keyClick(controller->panel()->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return pasted.size() == 1; }, 5000));
    EXPECT_EQ(pasted.first(), clip.id);
    EXPECT_EQ(panelShownAtPaste.first(), false);
    EXPECT_EQ(activeAtPaste.first(), helperId);
    EXPECT_EQ(controller->rememberedWindow(), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return settled(); }, slideTimeoutMs));
    EXPECT_EQ(pasted.size(), 1);
}

TEST_F(DrawerWindowControllerTest, WithoutAutoCloseThePasteHappensAtOnceAndTheDrawerStays)
{
    f.settings->setAutoCloseDrawerEnabled(false);
    const ClipItem clip = f.add(ClipType::text, QStringLiteral("stay"));
    openAndWait();
    QTest::keyClick(controller->panel()->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(pasted, QStringList { clip.id });
    EXPECT_EQ(panelShownAtPaste, QList<bool> { true });
    ASSERT_TRUE(runUntil([&] { return settled(); }, slideTimeoutMs));
    EXPECT_TRUE(controller->isShown());
}

TEST_F(DrawerWindowControllerTest, PasteRequestedWhileOpeningAgainStillHappensOnce)
{
    f.settings->setDrawerAnimationSpeed(DrawerAnimationSpeed::slow);
    const ClipItem clip = f.add(ClipType::text, QStringLiteral("once"));
    openAndWait();
    QTest::keyClick(controller->panel()->windowHandle(), Qt::Key_Return);
    controller->toggle(); // the hot key during the slide-out: a second close
    ASSERT_TRUE(runUntil([&] { return pasted.size() == 1; }, 5000));
    ASSERT_TRUE(runUntil([&] { return settled(); }, slideTimeoutMs));
    EXPECT_EQ(pasted, QStringList { clip.id });
    EXPECT_FALSE(controller->isShown());
}

TEST_F(DrawerWindowControllerTest, ClicksOutsideCloseTheDrawerWheelAndOwnClicksDoNot)
{
    HelperWindow helper({ QStringLiteral("--geometry"), QStringLiteral("100,100,400,120") });
    ASSERT_NE(helper.waitUntilReady(), 0u);
    f.settings->setDrawerAnimationSpeed(DrawerAnimationSpeed::fast);
    openAndWait();
    QSignalSpy out(controller.get(), &DrawerWindowController::hidden);

    // The wheel over another window, and a click inside the drawer itself: still open. The
    // monitor reports the click (never the wheel); by then the controller has seen all three.
    QSignalSpy presses(&pointerMonitor, &PointerMonitor::buttonPressed);
    ASSERT_TRUE(xdotool({ "mousemove", "300", "160", "click", "4", "click", "5" }));
    const QPoint inside = controller->panel()->geometry().center();
    ASSERT_TRUE(xdotool(
        { "mousemove", QString::number(inside.x()), QString::number(inside.y()), "click", "1" }));
    ASSERT_TRUE(arrived(presses));
    ASSERT_TRUE(handlePostedEvents());
    ASSERT_TRUE(runUntil([&] { return settled(); }, slideTimeoutMs));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(controller->isShown());

    ASSERT_TRUE(xdotool({ "mousemove", "300", "160", "click", "1" }));
    ASSERT_TRUE(arrived(out));

    openAndWait();
    ASSERT_TRUE(xdotool({ "mousemove", "300", "160", "click", "3" }));
    ASSERT_TRUE(arrived(out, 2));
    EXPECT_EQ(out.count(), 2);
    EXPECT_TRUE(pasted.isEmpty());
}

} // namespace
