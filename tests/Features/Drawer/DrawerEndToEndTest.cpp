#include "Data/Database/ClipRepository.h"
#include "Data/Payloads/PayloadStore.h"
#include "Features/Drawer/DrawerPanel.h"
#include "Features/Drawer/DrawerSearchBar.h"
#include "Features/Drawer/DrawerWindowController.h"
#include "Features/Drawer/Preview/RichTextPreview.h"
#include "Platform/X11Display.h"
#include "Platform/X11GlobalHotkeys.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Services/Hotkey/HotkeyManager.h"
#include "Support/HelperWindow.h"
#include "Support/RunUntil.h"
#include "Support/StallMeter.h"
#include "Support/X11DrawerLibrary.h"
#include "Utils/TechTheme.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

namespace {

// Runs a desktop tool while the event loop goes on, so animations keep moving meanwhile.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(runUntil([&] { return process.state() == QProcess::NotRunning; }, 10000))
        << qPrintable(program) << " did not end";
    return QString::fromUtf8(process.readAllStandardOutput());
}

// x, y, width, height and map state of a window as the X server reports it.
struct ServerGeometry
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
};

ServerGeometry xwininfo(quint32 window)
{
    const QString out
        = run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), QString::number(window) });
    const auto field = [&](const char* name) {
        const QRegularExpression re(QString::fromLatin1(name) + QStringLiteral(":\\s+(-?\\d+)"));
        return re.match(out).captured(1).toInt();
    };
    return { field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
        field("Height"), out.contains(QLatin1String("IsViewable")) };
}

// The same facts straight from the X server on Qt's connection: quick enough to sample a
// slide many times even on a busy machine.
ServerGeometry serverGeometry(quint32 window)
{
    xcb_connection_t* connection = X11Display::qtConnection();
    ServerGeometry result;
    xcb_screen_t* screen = X11Display::screen(connection, X11Display::defaultScreenNumber());
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry || !screen) {
        return result;
    }
    const XcbReply<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, screen->root, 0, 0), nullptr));
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr));
    result.width = geometry->width;
    result.height = geometry->height;
    if (position) {
        result.x = position->dst_x;
        result.y = position->dst_y;
    }
    result.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    return result;
}

// One row of the screen's pixels, from the X server.
QImage screenRow(int x, int y, int width)
{
    xcb_connection_t* connection = X11Display::qtConnection();
    xcb_screen_t* screen = X11Display::screen(connection, X11Display::defaultScreenNumber());
    const XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(x),
            static_cast<int16_t>(y), static_cast<uint16_t>(width), 1, ~0u),
        nullptr));
    if (!reply || xcb_get_image_data_length(reply.get()) < width * 4) {
        return {};
    }
    // A 24-bit screen sends four bytes a pixel, blue first.
    const uint8_t* data = xcb_get_image_data(reply.get());
    QImage row(width, 1, QImage::Format_RGB32);
    for (int i = 0; i < width; ++i) {
        row.setPixelColor(i, 0, QColor(data[i * 4 + 2], data[i * 4 + 1], data[i * 4]));
    }
    return row;
}

// The whole road of one paste with the real pieces: the global hot key opens the drawer, Return
// chooses the clip, the drawer slides out, the window that was active gets the keyboard back,
// the clip goes onto the X clipboard and Ctrl+V is typed into that window.
class DrawerEndToEndTest : public ::testing::Test, protected X11DrawerLibrary
{
protected:
    void SetUp() override
    {
        defaults.seed(QStringLiteral("visual_theme"), QStringLiteral("glassNight"));
        defaults.seed(QStringLiteral("auto_paste_enabled"), true);
        defaults.seed(QStringLiteral("drawer_animation_speed"), QStringLiteral("slow"));
        makeSettings();
        TechTheme::setThemeSource([this] { return settings->visualTheme(); });
        open();
        controller = makeDrawer([this](const ClipItem& clip) { monitor->paste(clip); });
        hotkeys = std::make_unique<HotkeyManager>(
            HotkeyManager::Shortcuts {
                { AppAction::toggleDrawer, settings->toggleDrawerShortcut() } },
            HotkeyManager::Actions {
                { AppAction::toggleDrawer, [this] { controller->toggle(); } } },
            globalHotkeys);
        helper = std::make_unique<HelperWindow>(
            QStringList { QStringLiteral("--geometry"), QStringLiteral("100,100,400,120") });
    }
    void TearDown() override
    {
        helper.reset();
        hotkeys.reset();
        controller.reset();
        monitor.reset();
        TechTheme::setThemeSource({});
    }

    X11GlobalHotkeys globalHotkeys;
    std::unique_ptr<DrawerWindowController> controller;
    std::unique_ptr<HotkeyManager> hotkeys;
    std::unique_ptr<HelperWindow> helper;
};

TEST_F(DrawerEndToEndTest, HotKeyOpensAtTheRightEdgeAndReturnPastesIntoTheHelperOnce)
{
    ClipItem clip;
    clip.id = ClipItem::newId();
    clip.createdAt = ClipItem::now();
    clip.type = ClipType::text;
    clip.plainText = QStringLiteral("pasted exactly once");
    clip.contentHash = QString(64, QLatin1Char('b'));
    ASSERT_TRUE(monitor->repository().insert(clip).ok());
    monitor->refresh();

    const quint32 helperId = helper->waitUntilReady(5000);
    ASSERT_NE(helperId, 0u);
    ASSERT_TRUE(
        runUntil([&] { return activeWindow.activeWindowId().value_or(0) == helperId; }, 5000));
    ASSERT_FALSE(hotkeys->lastError().has_value());

    // The default toggle shortcut is Super+Shift+V.
    QSignalSpy slideIn(controller.get(), &DrawerWindowController::slideInFinished);
    run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("super+shift+v") });
    ASSERT_TRUE(
        runUntil([&] { return controller->panel() && controller->panel()->isVisible(); }, 5000));
    const quint32 panelId = static_cast<quint32>(controller->panel()->winId());

    // While it slides (0.36 s), the server shows the full-size panel moving in from beyond the
    // right edge. On some frames the pixels on screen are kept, to be compared with the
    // drawer's own rendering once it stands still.
    struct Frame
    {
        ServerGeometry geometry;
        QList<QImage> rows;
    };
    const int height = 1080;
    const QList<int> rowsAt { 5, height / 2, height - 8 };
    QList<Frame> during;
    int sampledWhileSliding = 0;
    // A frame is sampled each time the event loop has turned, until the slide ends.
    const auto sample = [&] {
        if (!slideIn.isEmpty()) {
            return true;
        }
        Frame frame { serverGeometry(panelId), {} };
        const int visible = std::min(1920, frame.geometry.x + frame.geometry.width)
            - std::max(0, frame.geometry.x);
        if (frame.geometry.viewable && visible > 0 && sampledWhileSliding % 3 == 0) {
            for (const int y : rowsAt) {
                frame.rows << screenRow(frame.geometry.x, y, visible);
            }
        }
        during << frame;
        ++sampledWhileSliding;
        return false;
    };
    ASSERT_TRUE(runUntil(sample, 5000)) << "the slide did not end";
    // The end of the slide is its last frame: the panel stands where it belongs at once.
    const ServerGeometry after = serverGeometry(panelId);
    EXPECT_EQ(after.x, 1920 - 420);
    EXPECT_EQ(after.y, 0);
    EXPECT_EQ(after.width, 420);
    EXPECT_EQ(after.height, 1080);
    EXPECT_TRUE(after.viewable);
    EXPECT_EQ(xwininfo(panelId).x, 1920 - 420);

    const QImage drawn = controller->panel()->grab().toImage();
    int partial = 0;
    int compared = 0;
    int lastX = 1920;
    for (const Frame& frame : during) {
        const ServerGeometry& g = frame.geometry;
        if (!g.viewable) {
            continue;
        }
        // Every frame is the whole panel, never a resized part of it, moving only inwards.
        EXPECT_EQ(g.width, 420);
        EXPECT_EQ(g.height, 1080);
        EXPECT_GE(g.x, 1920 - 420);
        EXPECT_LE(g.x, lastX);
        lastX = g.x;
        partial += g.x > 1500 && g.x < 1920 ? 1 : 0;
        for (int r = 0; r < frame.rows.size(); ++r) {
            const QImage& row = frame.rows.at(r);
            ++compared;
            for (int column = 0; column < row.width(); ++column) {
                // Screen column g.x + column shows panel column `column`.
                const QColor expected = drawn.pixelColor(column, rowsAt.at(r));
                const QColor shown = row.pixelColor(column, 0);
                const int difference = std::abs(expected.red() - shown.red())
                    + std::abs(expected.green() - shown.green())
                    + std::abs(expected.blue() - shown.blue());
                ASSERT_LE(difference, 24) << "unpainted column " << column << " of the panel at x "
                                          << g.x << ", row " << rowsAt.at(r);
            }
        }
    }
    if (sampledWhileSliding >= 3) {
        EXPECT_GE(partial, 1);
        EXPECT_GE(compared, 1);
    }

    // The panel places itself: the window manager neither frames it nor keeps it on screen,
    // and it is above the other windows on every workspace by being outside its care.
    EXPECT_TRUE(run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), QString::number(panelId) })
                    .contains(QLatin1String("Override Redirect State: yes")));
    ASSERT_TRUE(
        runUntil([&] { return windowManager.focusedWindow().value_or(0) == panelId; }, 3000));

    run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Return") });
    // Waiting spins the event loop: the drawer has to go on sliding and pasting meanwhile.
    ASSERT_TRUE(runUntil([&] { return helper->texts().contains(clip.plainText.value()); }, 10000));
    EXPECT_EQ(helper->texts().value(helper->texts().size() - 1), clip.plainText.value());
    ASSERT_TRUE(runUntil([&] { return !controller->panel()->isVisible(); }, 5000));
    ASSERT_TRUE(
        runUntil([&] { return activeWindow.activeWindowId().value_or(0) == helperId; }, 5000));
    EXPECT_FALSE(xwininfo(panelId).viewable);
    // Nothing more arrives: one paste, not two. A key typed after it comes after any second
    // paste the drawer had sent.
    run(QStringLiteral("xdotool"), { QStringLiteral("type"), QStringLiteral("z") });
    ASSERT_TRUE(runUntil(
        [&] {
            return helper->texts().value(helper->texts().size() - 1).endsWith(QLatin1Char('z'));
        },
        5000));
    EXPECT_EQ(helper->texts().value(helper->texts().size() - 1),
        clip.plainText.value() + QLatin1Char('z'));

    // The hot key again opens it; the hot key once more closes it.
    run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("super+shift+v") });
    ASSERT_TRUE(runUntil([&] { return slideIn.count() == 2; }, 5000));
    run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("super+shift+v") });
    ASSERT_TRUE(runUntil([&] { return !controller->panel()->isVisible(); }, 3000));
}

// Closed and opened again at once with the keys a user presses: the drawer that comes back has
// the keyboard in its search field. Hidden, the panel stops being the toolkit's active window at
// once, while its window stays the focus window until the server's focus-out has settled; shown
// again within that time, the server's focus-in changed nothing in the toolkit's view and the
// drawer never became active.
TEST_F(DrawerEndToEndTest, ADrawerOpenedAgainAtOnceTakesTheTypingInItsSearchField)
{
    ASSERT_FALSE(hotkeys->lastError().has_value());
    const quint32 helperId = helper->waitUntilReady(5000);
    ASSERT_NE(helperId, 0u);
    ASSERT_TRUE(
        runUntil([&] { return activeWindow.activeWindowId().value_or(0) == helperId; }, 5000));
    QSignalSpy slideIn(controller.get(), &DrawerWindowController::slideInFinished);
    run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("super+shift+v") });
    ASSERT_TRUE(runUntil([&] { return slideIn.count() == 1; }, 5000));
    const quint32 panelId = static_cast<quint32>(controller->panel()->winId());
    QLineEdit* field = controller->view()->searchBar()->field();

    // The hot key pressed once more while the drawer slides out closes it again, so the drawer
    // comes back by the hot key only once it is hidden; pressed then, before the program has
    // read anything more from the server.
    for (const char* closeKey : { "Escape", "super+shift+v" }) {
        SCOPED_TRACE(closeKey);
        const int opened = slideIn.count();
        const QMetaObject::Connection reopen
            = QObject::connect(controller.get(), &DrawerWindowController::hidden, [] {
                  QProcess::execute(QStringLiteral("xdotool"),
                      { QStringLiteral("key"), QStringLiteral("super+shift+v") });
              });
        run(QStringLiteral("xdotool"), { QStringLiteral("key"), QString::fromLatin1(closeKey) });
        ASSERT_TRUE(runUntil([&] { return slideIn.count() > opened; }, 5000));
        QObject::disconnect(reopen);
        ASSERT_TRUE(controller->isShown());
        ASSERT_TRUE(
            runUntil([&] { return windowManager.focusedWindow().value_or(0) == panelId; }, 3000));
        EXPECT_TRUE(runUntil(
            [&] { return controller->panel()->isActiveWindow() && field->hasFocus(); }, 3000))
            << "the drawer came back without the keyboard";

        field->clear();
        run(QStringLiteral("xdotool"), { QStringLiteral("type"), QStringLiteral("abc") });
        EXPECT_TRUE(runUntil([&] { return field->text() == QStringLiteral("abc"); }, 3000))
            << "typed into the search field: " << field->text().toStdString();
    }
}

// The fuzzer's 706 bytes of twenty nested tables, copied as HTML and selected when the drawer
// opens: the preview shows it while the GUI keeps turning, and Escape closes the drawer at once.
TEST_F(DrawerEndToEndTest, DeeplyNestedTablesInThePreviewNeitherStallTheGuiNorHoldUpEscape)
{
    QFile source(QStringLiteral(
        VELLISENT_TEST_SOURCE_DIR "/../fuzz/corpus/offline-html/nested-tables-20.html"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray html = source.readAll();
    ClipItem clip;
    clip.id = ClipItem::newId();
    clip.createdAt = ClipItem::now();
    clip.type = ClipType::html;
    clip.plainText = QString(20, QLatin1Char('x'));
    clip.contentHash = QString(64, QLatin1Char('c'));
    const auto payload = monitor->payloadStore().write(html, clip.id, QStringLiteral("html"));
    ASSERT_TRUE(payload.ok());
    clip.payloadPath = payload.value();
    ASSERT_TRUE(monitor->repository().insert(clip).ok());
    monitor->refresh();
    ASSERT_FALSE(hotkeys->lastError().has_value());
    // The other window is up and has the keyboard before the drawer opens: mapped later, it
    // took the keyboard from the drawer, and the Escape with it.
    const quint32 helperId = helper->waitUntilReady(5000);
    ASSERT_NE(helperId, 0u);
    ASSERT_TRUE(
        runUntil([&] { return activeWindow.activeWindowId().value_or(0) == helperId; }, 5000));

    StallMeter meter;
    run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("super+shift+v") });
    ASSERT_TRUE(
        runUntil([&] { return controller->panel() && controller->panel()->isVisible(); }, 5000));
    ASSERT_TRUE(
        runUntil([&] { return controller->panel()->findChild<RichTextPreview*>(); }, 10000));
    auto* preview = controller->panel()->findChild<RichTextPreview*>();
    EXPECT_TRUE(preview->document()->toPlainText().contains(QLatin1Char('x')));
    const quint32 panelId = static_cast<quint32>(controller->panel()->winId());
    ASSERT_TRUE(
        runUntil([&] { return windowManager.focusedWindow().value_or(0) == panelId; }, 3000));
    // Shown and painted: the layout has run.
    ASSERT_TRUE(handlePostedEvents());
    (void)controller->panel()->grab();

    // The slide out runs for 0.36 s of the clock: a preview layout holding the GUI thread
    // through it would leave the loop no turn between the first frame and the panel gone.
    const QPoint openAt = controller->panel()->pos();
    meter.watch(
        [&] { return controller->panel()->isVisible() && controller->panel()->pos() != openAt; });
    run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Escape") });
    ASSERT_TRUE(runUntil([&] { return !controller->panel()->isVisible(); }, 5000));
    EXPECT_GE(meter.turnsWhileUnderWay(), 1) << "the GUI thread stalled in the slide out";
}

} // namespace
