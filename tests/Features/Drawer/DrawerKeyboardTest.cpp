#include "Features/Drawer/ClipListModel.h"
#include "Features/Drawer/ClipListView.h"
#include "Features/Drawer/DrawerAlertSheet.h"
#include "Features/Drawer/DrawerFilterBar.h"
#include "Features/Drawer/DrawerFooterBar.h"
#include "Features/Drawer/DrawerHeaderBar.h"
#include "Features/Drawer/DrawerPanel.h"
#include "Features/Drawer/DrawerPreviewSection.h"
#include "Features/Drawer/DrawerSearchBar.h"
#include "Features/Drawer/DrawerTestFixture.h"
#include "Features/Drawer/DrawerView.h"
#include "Features/Drawer/DrawerWindowController.h"
#include "Features/Drawer/Preview/ClipContentPreview.h"
#include "Features/Drawer/Preview/ClipPreviewPane.h"
#include "Features/Drawer/Preview/EditableTextPreview.h"
#include "Platform/ApertiumSystemTranslator.h"
#include "Platform/X11PointerMonitor.h"
#include "Platform/X11WindowManager.h"
#include "Support/RealInput.h"
#include "Support/RunUntil.h"
#include "Support/WindowManagerCaughtUp.h"
#include "Utils/KeyboardFocusRing.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

// The drawer's keyboard with real key and pointer events: typing searches after any click, and
// Tab walks the controls with a ring before it reaches the text clip editor.
namespace {

constexpr int waitMs = 10000;

bool typeText(const QString& text)
{
    return realinput::xdotool(
        { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text });
}

class DrawerKeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        f.settings->setPreviewEnabled(true);
        controller = std::make_unique<DrawerWindowController>(
            *f.monitor, *f.settings, [this](const ClipItem& clip) { pasted << clip.id; },
            [this] { ++settingsOpened; }, f.activeWindow, pointerMonitor, windowManager,
            [] { return std::make_unique<ApertiumSystemTranslator>(); });
    }
    void TearDown() override { controller.reset(); }

    void openAndWait()
    {
        // The window manager picks the keyboard up where the last closed panel left it; done
        // late on a busy machine, that would take it from the panel opened now.
        ASSERT_TRUE(windowManagerCaughtUp()) << "the window manager does not answer";
        QSignalSpy in(controller.get(), &DrawerWindowController::slideInFinished);
        controller->open();
        ASSERT_TRUE(runUntil([&] { return in.count() > 0; }, waitMs));
        const auto panelId = static_cast<quint32>(controller->panel()->winId());
        ASSERT_TRUE(
            runUntil([&] { return windowManager.focusedWindow().value_or(0) == panelId; }, waitMs));
    }
    void closeAndWait()
    {
        if (!controller->isShown()) {
            return;
        }
        QSignalSpy out(controller.get(), &DrawerWindowController::hidden);
        controller->close();
        ASSERT_TRUE(runUntil([&] { return out.count() > 0; }, waitMs));
    }
    DrawerView* view() const { return controller->view(); }
    // Where the panel's keys go: its focused control.
    QWidget* focused() const { return controller->panel()->focusWidget(); }

    DrawerTestFixture f;
    X11PointerMonitor pointerMonitor;
    X11WindowManager windowManager;
    std::unique_ptr<DrawerWindowController> controller;
    QStringList pasted;
    int settingsOpened = 0;
};

// Wherever the last click was, a real key typed reaches the search field, and Return pastes the
// match: a click on the newest row, then part of the older clip's text, pastes the older one.
TEST_F(DrawerKeyboardTest, TypingAfterAClickSearchesAndReturnPastesTheMatch)
{
    const ClipItem older = f.add(ClipType::text, QStringLiteral("walnut harvest notes"));
    const ClipItem newest = f.add(ClipType::text, QStringLiteral("quarterly report"));
    struct Case
    {
        const char* label;
        std::function<QPoint(DrawerView*)> where; // the point clicked, on the screen
        bool ctrlF; // Ctrl+F before typing
    };
    const Case cases[] = {
        { "the newest row",
            [](DrawerView* v) {
                ClipListView* list = v->clipList();
                const QRect row = list->visualRect(v->clipModel()->index(0, 0));
                return list->viewport()->mapToGlobal(row.center());
            },
            false },
        { "the newest row, then Ctrl+F",
            [](DrawerView* v) {
                ClipListView* list = v->clipList();
                const QRect row = list->visualRect(v->clipModel()->index(0, 0));
                return list->viewport()->mapToGlobal(row.center());
            },
            true },
        { "the filter tabs",
            [](DrawerView* v) {
                DrawerFilterBar* bar = v->filterBar();
                return bar->mapToGlobal(bar->tabRect(0).center());
            },
            false },
        { "the preview pane",
            [](DrawerView* v) {
                ClipPreviewPane* pane = v->preview()->pane();
                return pane->mapToGlobal(QPoint(pane->width() / 2, 12));
            },
            false },
        { "the header",
            [](DrawerView* v) {
                DrawerHeaderBar* header = v->header();
                return header->mapToGlobal(QPoint(20, header->height() / 2));
            },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pasted.clear();
        f.monitor->setSearchText(QString());
        openAndWait();
        ASSERT_TRUE(runUntil([&] { return view()->selectedClipID() == newest.id; }, waitMs));

        ASSERT_TRUE(realinput::clickAt(c.where(view())));
        if (c.ctrlF) {
            ASSERT_TRUE(realinput::key(QStringLiteral("ctrl+f")));
            EXPECT_TRUE(runUntil([&] { return focused() == view()->searchBar()->field(); }, waitMs))
                << "Ctrl+F left the keyboard with "
                << (focused() ? qPrintable(focused()->objectName()) : "nothing");
        }
        ASSERT_TRUE(typeText(QStringLiteral("walnut")));
        EXPECT_TRUE(runUntil(
            [&] { return view()->searchBar()->field()->text() == QStringLiteral("walnut"); },
            waitMs))
            << "the field reads \"" << qPrintable(view()->searchBar()->field()->text()) << '"';
        ASSERT_TRUE(runUntil([&] { return view()->selectedClipID() == older.id; }, waitMs));
        ASSERT_TRUE(realinput::key(QStringLiteral("Return")));
        EXPECT_TRUE(runUntil([&] { return !pasted.isEmpty(); }, waitMs));
        EXPECT_EQ(pasted, QStringList { older.id });
        closeAndWait();
    }
    // Nothing clicked opened the settings or pasted on its own.
    EXPECT_EQ(settingsOpened, 0);
}

// Tab stops at every control with the ring and reaches the text clip editor last, without
// typing into it; from an editor reached so, Tab moves on. Clicked into, the editor keeps its
// Tab as a character.
TEST_F(DrawerKeyboardTest, TabWalksTheControlsWithTheRingAndReachesTheEditorLast)
{
    f.add(ClipType::text, QStringLiteral("older"));
    const ClipItem clip = f.add(ClipType::text, QStringLiteral("a text to keep"));
    openAndWait();
    DrawerView* v = view();
    ClipPreviewPane* pane = v->preview()->pane();
    EditableTextPreview* editable = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
            const ClipContentPreview* shown = pane->clipPreview();
            editable = shown && shown->clip().id == clip.id
                ? qobject_cast<EditableTextPreview*>(shown->content())
                : nullptr;
            return editable != nullptr;
        },
        waitMs));
    QPlainTextEdit* editor = editable->editor();
    ASSERT_EQ(focused(), v->searchBar()->field());

    // Around the whole loop once: every stop shows where the keyboard is.
    QList<QWidget*> visited;
    for (int press = 0; press < 20; ++press) {
        QWidget* before = focused();
        ASSERT_TRUE(realinput::key(QStringLiteral("Tab")));
        ASSERT_TRUE(runUntil([&] { return focused() != before; }, waitMs))
            << "Tab " << press + 1 << " moved nothing";
        QWidget* now = focused();
        ASSERT_TRUE(now && v->isAncestorOf(now)) << "Tab " << press + 1 << " left the drawer";
        if (now == v->searchBar()->field()) {
            break;
        }
        visited << now;
        if (now != editor) {
            EXPECT_TRUE(KeyboardFocusRing::shows(now))
                << "Tab " << press + 1 << " shows no ring on " << qPrintable(now->objectName());
        }
    }
    ASSERT_GE(visited.size(), 4) << "the filter tabs, the pane's buttons, Clear All, the editor";
    EXPECT_TRUE(visited.contains(v->filterBar()));
    // The editor was the last stop before the loop came round to the top of the drawer.
    const auto editorAt = visited.indexOf(editor);
    ASSERT_GE(editorAt, 0) << "Tab never reached the editor";
    for (qsizetype i = editorAt + 1; i < visited.size(); ++i) {
        EXPECT_LT(visited.at(i)->mapTo(v, QPoint()).y(), editor->mapTo(v, QPoint()).y())
            << qPrintable(visited.at(i)->objectName()) << " came after the editor";
    }
    EXPECT_EQ(editor->toPlainText(), clip.plainText.value());
    EXPECT_FALSE(editable->saveButton()->isVisible()) << "a Tab was typed into the clip";

    // Back into the editor by Shift+Tab from the top, then Tab moves on again.
    ASSERT_TRUE(realinput::key(QStringLiteral("shift+Tab")));
    ASSERT_TRUE(runUntil([&] { return focused() != v->searchBar()->field(); }, waitMs));
    while (focused() != editor && visited.contains(focused())) {
        QWidget* before = focused();
        ASSERT_TRUE(realinput::key(QStringLiteral("shift+Tab")));
        ASSERT_TRUE(runUntil([&] { return focused() != before; }, waitMs));
    }
    ASSERT_EQ(focused(), editor);
    ASSERT_TRUE(realinput::key(QStringLiteral("Tab")));
    EXPECT_TRUE(runUntil([&] { return focused() != editor; }, waitMs));
    EXPECT_EQ(editor->toPlainText(), clip.plainText.value());

    // Clicked into, the editor is the user's: Tab types a tab and the edit can be saved.
    ASSERT_TRUE(realinput::click(editor->viewport()));
    ASSERT_TRUE(runUntil([&] { return focused() == editor; }, waitMs));
    EXPECT_FALSE(KeyboardFocusRing::shows(v->filterBar()));
    ASSERT_TRUE(realinput::key(QStringLiteral("Tab")));
    EXPECT_TRUE(
        runUntil([&] { return editor->toPlainText().contains(QLatin1Char('\t')); }, waitMs));
    EXPECT_EQ(focused(), editor);
    EXPECT_TRUE(runUntil([&] { return editable->saveButton()->isVisible(); }, waitMs));
    EXPECT_TRUE(pasted.isEmpty());
}

// An open alert keeps Tab among its own buttons, as a dialog does, with the ring on each.
TEST_F(DrawerKeyboardTest, TabStaysInAnOpenAlert)
{
    f.add(ClipType::text, QStringLiteral("one"));
    openAndWait();
    DrawerView* v = view();
    auto* clearAll = v->footer()->findChild<QWidget*>(QStringLiteral("ClearAllButton"));
    ASSERT_TRUE(clearAll);
    ASSERT_TRUE(realinput::click(clearAll));
    ASSERT_TRUE(runUntil([&] { return v->clearAlert() && v->clearAlert()->isVisible(); }, waitMs));
    DrawerAlertSheet* alert = v->clearAlert();
    ASSERT_TRUE(runUntil([&] { return focused() && alert->isAncestorOf(focused()); }, waitMs));
    for (int press = 0; press < 3; ++press) {
        QWidget* before = focused();
        ASSERT_TRUE(realinput::key(QStringLiteral("Tab")));
        ASSERT_TRUE(runUntil([&] { return focused() != before; }, waitMs))
            << "Tab " << press + 1 << " moved nothing";
        EXPECT_TRUE(alert->isAncestorOf(focused()))
            << "Tab " << press + 1 << " left the alert for " << qPrintable(focused()->objectName());
        EXPECT_TRUE(KeyboardFocusRing::shows(focused()));
    }
    EXPECT_EQ(f.monitor->clips().size(), 1);
}

} // namespace
