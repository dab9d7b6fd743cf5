/*
 * Drives a shown DrawerView over the fixture's real monitor with window-system key events, mouse
 * clicks and wheel events, and checks what the view lists, selects, pastes and shows. SetUp
 * records every pasted clip's id in `pasted` and counts settings requests, shows the view, waits
 * for it to be exposed and focuses the search field, so keys the drawer does not take end up typed
 * there. Search results arrive from another thread, so checks on them poll through `listedBecome`;
 * `press` delivers keys to the window so the drawer can take them before the field. The footer
 * hint and banner symbol tests need no view.
 */
#include "Features/Drawer/DrawerView.h"

#include "Features/Drawer/ClipListModel.h"
#include "Features/Drawer/ClipListScrollBar.h"
#include "Features/Drawer/ClipListView.h"
#include "Features/Drawer/ClipRowDelegate.h"
#include "Features/Drawer/DrawerAlertSheet.h"
#include "Features/Drawer/DrawerBannerButton.h"
#include "Features/Drawer/DrawerFilterBar.h"
#include "Features/Drawer/DrawerFooterBar.h"
#include "Features/Drawer/DrawerHeaderBar.h"
#include "Features/Drawer/DrawerSearchBar.h"
#include "Features/Drawer/DrawerSelectionResetSignal.h"
#include "Features/Drawer/DrawerSymbolButton.h"
#include "Features/Drawer/DrawerTestFixture.h"
#include "Platform/ApertiumSystemTranslator.h"
#include "Support/PaintsOf.h"
#include "Support/RunUntil.h"
#include "Support/StallMeter.h"
#include "Utils/TechTheme.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class DrawerViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = std::make_unique<DrawerView>(
            *f.monitor, *f.settings, reset, [this](const ClipItem& clip) { pasted << clip.id; },
            [this] { ++settingsOpened; }, std::make_unique<ApertiumSystemTranslator>());
        view->resize(420, 900);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->focusSearchField();
    }

    QLineEdit* field() const { return view->searchBar()->field(); }
    // Ids in row order, newest first.
    QStringList listedIds() const { return view->clipModel()->ids(); }
    // A search's clips arrive from the searching thread a moment after the keystroke.
    bool listedBecome(const QStringList& ids) const
    {
        // Polls, with a limit of 10000, until the listed ids equal `ids` in the same order.
        return runUntil([&] { return listedIds() == ids; }, 10000);
    }
    // A key as the window system delivers it: to the window first, then its focused widget.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view->windowHandle(), key, modifiers);
    }
    void clickRow(int row, bool twice = false)
    {
        // The visual rect is in viewport coordinates, the space the mouse event is sent in, so the
        // click lands on the row's centre.
        ClipListView* list = view->clipList();
        const QPoint at = list->visualRect(view->clipModel()->index(row)).center();
        if (twice) {
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        }
    }

    DrawerTestFixture f;
    DrawerSelectionResetSignal reset;
    QStringList pasted;
    int settingsOpened = 0;
    std::unique_ptr<DrawerView> view;
};

TEST_F(DrawerViewTest, SearchAndFilterTabsReachTheMonitor)
{
    const ClipItem apple = f.add(ClipType::text, QStringLiteral("apple pie"));
    const ClipItem banana = f.add(ClipType::text, QStringLiteral("banana"));
    const ClipItem doc = f.add(ClipType::document, QStringLiteral("/tmp/apple-report.pdf"));
    EXPECT_EQ(view->header()->subtitleText(), QStringLiteral("3 clips"));
    EXPECT_TRUE(view->searchBar()->hint()->isVisible());

    // Typing sets the monitor's search text at once, but the matching clips arrive later.
    QTest::keyClicks(field(), QStringLiteral("app"));
    EXPECT_EQ(f.monitor->searchText(), QStringLiteral("app"));
    // Both "apple pie" and the "/tmp/apple-report.pdf" path contain "app"; newest first, the
    // document leads and "banana" drops out.
    EXPECT_TRUE(listedBecome({ doc.id, apple.id }));
    EXPECT_EQ(view->header()->subtitleText(), QStringLiteral("2 clips"));
    EXPECT_TRUE(view->searchBar()->clearButton()->isVisible());
    EXPECT_FALSE(view->searchBar()->hint()->isVisible());

    // Clearing empties the field and the monitor's search, and all three clips are listed again
    // without waiting.
    QTest::mouseClick(view->searchBar()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(f.monitor->searchText(), QString());
    EXPECT_EQ(field()->text(), QString());
    EXPECT_EQ(listedIds().size(), 3);
    EXPECT_TRUE(view->searchBar()->hint()->isVisible());

    DrawerFilterBar* tabs = view->filterBar();
    EXPECT_EQ(tabs->titles(), (QStringList { "All", "Text", "Media", "Document" }));
    // Tab 3 is Document, the only tab listing the PDF path.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center());
    EXPECT_EQ(f.monitor->filter(), ClipFilter::document);
    EXPECT_EQ(listedIds(), QStringList { doc.id });
    EXPECT_EQ(tabs->selectedIndex(), 3);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(f.monitor->filter(), ClipFilter::text);
    // On Text, the two text clips, newest first, and no document.
    EXPECT_EQ(listedIds(), (QStringList { banana.id, apple.id }));
}

// The monitor's setters read the history themselves; the view must not read it again.
TEST_F(DrawerViewTest, ClearingTheSearchOrChangingTheTabReadsTheHistoryOnce)
{
    f.add(ClipType::text, QStringLiteral("apple"));
    f.add(ClipType::document, QStringLiteral("/tmp/apple.pdf"));
    DrawerFilterBar* tabs = view->filterBar();
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> act;
    };
    // The cases share one view and run in order: the tab case leaves Document selected, so the
    // arrow case's Right wraps round to All, and the clear case first puts a search in place
    // through the monitor.
    const Case cases[] = {
        { "tab", [] {},
            [&] { QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center()); } },
        { "arrow", [] {}, [&] { press(Qt::Key_Right); } },
        { "clear", [&] { f.monitor->setSearchText(QStringLiteral("apple")); },
            [&] { QTest::mouseClick(view->searchBar()->clearButton(), Qt::LeftButton); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Before each act the list must be complete and posted events handled, so no read started
        // earlier lands in the spy.
        c.prepare();
        ASSERT_TRUE(runUntil([&] { return f.monitor->clipsComplete(); }, 10000));
        ASSERT_TRUE(handlePostedEvents());
        QSignalSpy reads(f.monitor.get(), &ClipboardMonitorService::clipsChanged);
        c.act();
        // Waits for at least one clipsChanged and a complete list; exactly one change must have
        // come.
        ASSERT_TRUE(
            runUntil([&] { return !reads.isEmpty() && f.monitor->clipsComplete(); }, 10000));
        // A read the view queued for later would come with what is queued now.
        ASSERT_TRUE(handlePostedEvents());
        EXPECT_EQ(reads.count(), 1);
    }
}

TEST_F(DrawerViewTest, ListScrollsWithAThemedIndicatorInsideItsFrame)
{
    ClipListView* list = view->clipList();
    ClipListScrollBar* indicator = list->scrollIndicator();
    EXPECT_FALSE(indicator->isVisible()); // nothing to scroll yet
    for (int i = 0; i < 40; ++i) {
        f.add(ClipType::text, QStringLiteral("clip %1").arg(i));
    }
    QScrollBar* model = list->verticalScrollBar();
    // Waits until the forty clips give the list a scroll range.
    ASSERT_TRUE(runUntil([&] { return model->maximum() > 0; }, 5000));
    // No classic bar beside the rows; the indicator lies over the rows' right margin, clear of
    // the frame's rounded corners.
    EXPECT_FALSE(model->isVisible());
    ASSERT_TRUE(indicator->isVisible());
    const QRect bar = indicator->geometry();
    // The bar touches the list's right edge, fits in the rows' side margin and keeps 8 pixels
    // clear at each end: a bottom() of at most height - 9 leaves rows height - 8 to height - 1
    // free.
    EXPECT_EQ(bar.right(), list->width() - 1);
    EXPECT_LE(bar.width(), ClipRowDelegate::sideMargin);
    EXPECT_GE(bar.top(), 8);
    EXPECT_LE(bar.bottom(), list->height() - 9);
    // At scroll value 0 the handle starts at the bar's top.
    EXPECT_EQ(indicator->handleRect().top(), 0);

    // Dragging the handle to the end scrolls to the last row; a press above it moves up a
    // page; the wheel over the rows moves the same scroll position and the handle follows.
    const QPoint grab = indicator->handleRect().center();
    QTest::mousePress(indicator, Qt::LeftButton, {}, grab);
    // The move is built by hand so it carries the held left button; it goes 50 pixels below the
    // bar's end, and the handle must stop at the end with the scroll value at its maximum.
    QMouseEvent drag(QEvent::MouseMove, QPointF(grab.x(), bar.height() + 50),
        indicator->mapToGlobal(QPointF(grab.x(), bar.height() + 50)), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QCoreApplication::sendEvent(indicator, &drag);
    QTest::mouseRelease(indicator, Qt::LeftButton, {}, QPoint(grab.x(), bar.height() - 1));
    EXPECT_EQ(model->value(), model->maximum());
    EXPECT_EQ(indicator->handleRect().bottom(), bar.height() - 1);
    // With the handle at the bottom, a click 2 pixels from the bar's top lands above it and goes
    // back exactly one page step.
    QTest::mouseClick(indicator, Qt::LeftButton, {}, QPoint(grab.x(), 2));
    EXPECT_EQ(model->value(), model->maximum() - model->pageStep());

    const int before = model->value();
    // One notch (120) upward over the rows must lower the list's scroll value, the same value the
    // indicator follows.
    QWheelEvent wheel(QPointF(50, 50), list->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
        QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list->viewport(), &wheel);
    EXPECT_LT(model->value(), before);
}

// The list's outline lies on the view's background just outside the list: switched off while
// the drawer is open, the preview leaves the screen as a full repaint of the view would draw it,
// the outline's lower edge included.
TEST_F(DrawerViewTest, SwitchingThePreviewOffRedrawsTheListsWholeOutline)
{
    f.add(ClipType::text, QStringLiteral("first"));
    f.add(ClipType::text, QStringLiteral("second"));
    ASSERT_TRUE(f.settings->previewEnabled());
    ASSERT_TRUE(handlePostedEvents());
    // Reads the screen itself, not the widget, over the list's frame widened by 4 pixels on each
    // side, so the outline just outside the list is in the picture.
    const auto onScreen = [&] {
        const QRect frame = view->clipList()->geometry().adjusted(-4, -4, 4, 4);
        const QPoint origin = view->mapToGlobal(frame.topLeft());
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, origin.x(), origin.y(), frame.width(), frame.height())
            .toImage();
    };
    // Off first, as the preview starts enabled, then on again.
    for (const bool enabled : { false, true }) {
        SCOPED_TRACE(enabled ? "on" : "off");
        const int listHeight = view->clipList()->height();
        f.settings->setPreviewEnabled(enabled);
        // The list's height changes once the layout has reacted to the setting.
        ASSERT_TRUE(runUntil([&] { return view->clipList()->height() != listHeight; }, 5000));
        // The repaints the change asked for have been drawn; grabbing reads the server after
        // them.
        ASSERT_TRUE(handlePostedEvents());
        const QImage shown = onScreen();
        // What the screen shows after the change must equal what a full repaint of the view draws.
        view->repaint();
        ASSERT_TRUE(handlePostedEvents());
        EXPECT_EQ(shown, onScreen());
    }
}

TEST_F(DrawerViewTest, ArrowsMoveOneRowPerPressAndReturnPastesOnce)
{
    QList<ClipItem> clips;
    for (int i = 0; i < 4; ++i) {
        // Prepending keeps clips in list order, newest at index 0.
        clips.prepend(f.add(ClipType::text, QStringLiteral("clip %1").arg(i)));
    }
    // A new generation puts the selection on the newest clip.
    reset.setGeneration(reset.generation() + 1);
    EXPECT_EQ(view->selectedClipID(), clips.at(0).id);

    press(Qt::Key_Down);
    EXPECT_EQ(view->selectedIndex(), 1);
    // Ctrl+Down moves one row, the same as Down.
    press(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(view->selectedIndex(), 2);
    // Five more Downs from row 2 stop at the last row, 3, and five Ups stop at 0: no wrapping at
    // either end.
    for (int i = 0; i < 5; ++i) {
        press(Qt::Key_Down);
    }
    EXPECT_EQ(view->selectedIndex(), 3);
    for (int i = 0; i < 5; ++i) {
        press(Qt::Key_Up);
    }
    EXPECT_EQ(view->selectedIndex(), 0);
    press(Qt::Key_Down);
    // Ctrl+Up from row 1 also moves a single row, back to 0.
    press(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(view->selectedIndex(), 0);

    press(Qt::Key_Down);
    // Return pastes the selected row once; keypad Enter then pastes it once more.
    press(Qt::Key_Return);
    EXPECT_EQ(pasted, QStringList { clips.at(1).id });
    // The search field never saw the drawer's keys.
    EXPECT_EQ(field()->text(), QString());
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(pasted, (QStringList { clips.at(1).id, clips.at(1).id }));
}

TEST_F(DrawerViewTest, CtrlDigitsPasteTheNumberedRowAndOtherDigitsPassOn)
{
    QList<ClipItem> clips;
    for (int i = 0; i < 4; ++i) {
        clips.prepend(f.add(ClipType::text, QStringLiteral("clip %1").arg(i)));
    }
    // Ctrl+4 pastes the fourth row, the oldest of four.
    press(Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(pasted, QStringList { clips.at(3).id });
    // Ctrl+5 names a row that is not there and Ctrl+0 is outside 1 to 9, so neither pastes.
    press(Qt::Key_5, Qt::ControlModifier);
    press(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(pasted.size(), 1);
    // Adding Shift to Ctrl still pastes the numbered row.
    press(Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pasted, (QStringList { clips.at(3).id, clips.at(0).id }));
    // A bare digit is typed into the search field.
    press(Qt::Key_2);
    EXPECT_EQ(field()->text(), QStringLiteral("2"));
}

TEST_F(DrawerViewTest, LeftAndRightSwitchTabsWrappingAndSelectTheFirstClip)
{
    f.add(ClipType::text, QStringLiteral("text"));
    const ClipItem doc = f.add(ClipType::document, QStringLiteral("/tmp/a.pdf"));
    f.add(ClipType::text, QStringLiteral("newest"));
    // Rows are newest, document, text; Left from All wraps to Document and selects its first clip.
    press(Qt::Key_Left);
    EXPECT_EQ(f.monitor->filter(), ClipFilter::document);
    EXPECT_EQ(view->selectedClipID(), doc.id);
    press(Qt::Key_Right);
    EXPECT_EQ(f.monitor->filter(), ClipFilter::all);
    // Two Rights from All pass Text and stop on Media, which has no clips, so nothing is selected
    // and Return pastes nothing.
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    EXPECT_EQ(f.monitor->filter(), ClipFilter::media);
    EXPECT_EQ(view->selectedClipID(), std::nullopt);
    press(Qt::Key_Return);
    EXPECT_TRUE(pasted.isEmpty());
}

TEST_F(DrawerViewTest, SelectionIsKeptByClipIdThroughCapturesSearchesAndResults)
{
    const ClipItem a = f.add(ClipType::text, QStringLiteral("alpha"));
    const ClipItem b = f.add(ClipType::text, QStringLiteral("beta"));
    const ClipItem c = f.add(ClipType::text, QStringLiteral("gamma"));
    // Row 2 of three is the oldest clip, alpha.
    clickRow(2);
    EXPECT_EQ(view->selectedClipID(), a.id);

    // A new capture lands on top; the selection stays on the clip, now in row 4.
    const ClipItem d = f.add(ClipType::text, QStringLiteral("delta"));
    EXPECT_EQ(view->selectedClipID(), a.id);
    EXPECT_EQ(view->selectedIndex(), 3);
    EXPECT_FALSE(view->clipModel()->isSelected(0));

    // A search that keeps it keeps it; one that drops it selects the first match.
    QTest::keyClicks(field(), QStringLiteral("a"));
    // All four clips contain "a", so alpha stays listed and selected; adding "m" narrows the list
    // to gamma alone, which becomes the selection.
    EXPECT_EQ(view->selectedClipID(), a.id);
    QTest::keyClicks(field(), QStringLiteral("m"));
    EXPECT_TRUE(listedBecome({ c.id }));
    EXPECT_EQ(view->selectedClipID(), c.id);
    QTest::mouseClick(view->searchBar()->clearButton(), Qt::LeftButton);

    // A result for a listed clip selects it; one for a clip not listed changes nothing.
    f.monitor->setProResultClipID(b.id);
    // A result for the listed beta selects it.
    EXPECT_EQ(view->selectedClipID(), b.id);
    clickRow(0);
    f.monitor->setProResultClipID(b.id); // the same result again does not pull it back
    EXPECT_EQ(view->selectedClipID(), d.id);
    f.monitor->setProResultClipID(QStringLiteral("not-listed"));
    EXPECT_EQ(view->selectedClipID(), d.id);

    // Opening the drawer always starts at the newest clip.
    clickRow(2);
    reset.setGeneration(reset.generation() + 1);
    EXPECT_EQ(view->selectedClipID(), d.id);
}

TEST_F(DrawerViewTest, AListLongerThanAPageArrivesInTwoStepsWithoutMovingTheSelection)
{
    // Three pages of clips are inserted without refreshing, then one refresh reads them all.
    constexpr int page = ClipboardMonitorService::firstPageRows;
    for (int i = 0; i < 3 * page; ++i) {
        f.insert(ClipType::text, QStringLiteral("clip %1").arg(i));
    }
    // whole waits up to 20000 for the monitor to report its list complete; stored reads up to 1000
    // clips straight from the repository, the order the finished list must match.
    const auto whole = [&] { return runUntil([&] { return f.monitor->clipsComplete(); }, 20000); };
    const auto stored = [&] {
        QStringList ids;
        for (const ClipItem& clip :
            f.monitor->repository().fetch(QString(), ClipFilter::all, 1000).value())
            ids << clip.id;
        return ids;
    };
    f.monitor->refresh();
    ASSERT_TRUE(whole());
    ASSERT_EQ(listedIds(), stored());

    // In view at the top: the first page replaces the list at once, the rest goes below it.
    clickRow(2);
    const std::optional<QString> selected = view->selectedClipID();
    ASSERT_EQ(selected, listedIds().at(2));
    QSignalSpy resets(view->clipModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(view->clipModel(), &QAbstractItemModel::rowsInserted);
    // The add's refresh first puts page + 1 rows in the list, newest on top, and the selected clip
    // keeps its selection while the rest is read.
    const ClipItem newest = f.add(ClipType::text, QStringLiteral("newest"));
    EXPECT_FALSE(f.monitor->clipsComplete());
    EXPECT_EQ(listedIds().size(), page + 1);
    EXPECT_EQ(listedIds().first(), newest.id);
    EXPECT_EQ(view->selectedClipID(), selected);
    ASSERT_TRUE(whole());
    EXPECT_EQ(listedIds(), stored());
    // One reset for the first step and one insertion for the rest; the selection moved from row 2
    // to 3 because one clip went on top.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(view->selectedIndex(), 3);

    // Scrolled past the first page: the rows in view stay until the whole list is in.
    QScrollBar* bar = view->clipList()->verticalScrollBar();
    // At the bottom, the last row is selected through a result, so it is selected where it stands.
    bar->setValue(bar->maximum());
    const int last = view->clipModel()->rowCount() - 1;
    const QString deep = listedIds().at(last);
    f.monitor->setProResultClipID(deep); // selects it where it is, in view
    ASSERT_EQ(view->selectedClipID(), deep);
    const int scrolled = bar->value();
    // The list keeps its length, last + 1, and its scroll position until the full read arrives;
    // the selected clip is then one row lower, at last + 1.
    f.add(ClipType::text, QStringLiteral("newer still"));
    EXPECT_EQ(listedIds().size(), last + 1);
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(view->selectedClipID(), deep);
    ASSERT_TRUE(whole());
    EXPECT_EQ(listedIds(), stored());
    EXPECT_EQ(view->selectedClipID(), deep);
    EXPECT_EQ(view->selectedIndex(), last + 1);

    // A selection the first page leaves out comes back when the whole list has it.
    bar->setValue(0);
    // Back at the top, the first step leaves out the deep clip, so another clip is selected until
    // the whole list brings the deep one back.
    f.add(ClipType::text, QStringLiteral("newest of all"));
    EXPECT_EQ(listedIds().size(), page + 1);
    EXPECT_NE(view->selectedClipID(), deep);
    ASSERT_TRUE(whole());
    EXPECT_EQ(view->selectedClipID(), deep);
}

TEST_F(DrawerViewTest, DoubleClickSelectsAndPastesOnce)
{
    f.add(ClipType::text, QStringLiteral("older"));
    const ClipItem newer = f.add(ClipType::text, QStringLiteral("newer"));
    // Row 1 holds the older clip, as the monitor lists newest first.
    const ClipItem older = f.monitor->clips().at(1);
    // A double click on it both selects it and records exactly one paste.
    clickRow(1, true);
    EXPECT_EQ(view->selectedClipID(), older.id);
    EXPECT_EQ(pasted, QStringList { older.id });
    (void)newer;
}

TEST_F(DrawerViewTest, ClickedRowIsCentredAfterTheDoubleClickInterval)
{
    for (int i = 0; i < 30; ++i) {
        f.add(ClipType::text, QStringLiteral("clip %1").arg(i));
    }
    ClipListView* list = view->clipList();
    const auto rowCentre
        = [&](int row) { return list->visualRect(view->clipModel()->index(row)).center().y(); };
    const int middle = list->viewport()->height() / 2;
    const int rowHeight = list->visualRect(view->clipModel()->index(0)).height();
    // The lowest row that is still wholly in view, well below the middle.
    int row = 0;
    // Walks down while the next row's bottom is still inside the viewport, ending at the lowest
    // wholly visible row.
    while (row + 1 < 30
        && list->visualRect(view->clipModel()->index(row + 1)).bottom()
            < list->viewport()->height()) {
        ++row;
    }
    // The row must lie more than a row's height below the middle, so centring has to scroll.
    ASSERT_GT(rowCentre(row) - middle, rowHeight);
    const QString id = listedIds().at(row);

    // The centring slides: the list is drawn at steps between where it stood and where it goes,
    // and the GUI thread turns between them. A step that held the GUI thread through the whole
    // slide would leave it no turn and nothing drawn between the two ends.
    StallMeter meter;
    meter.watch([&] { return list->isScrolling(); });
    QSet<int> drawnBetween;
    // Each viewport paint during the slide records the scroll value it was drawn at; 0, the start,
    // is left out.
    const auto drawn = paintsOf(list->viewport(), [&] {
        const int at = list->verticalScrollBar()->value();
        if (list->isScrolling() && at != 0)
            drawnBetween.insert(at);
    });
    clickRow(row);
    EXPECT_EQ(view->selectedClipID(), id);
    // Nothing moves under the pointer while a second click could still follow.
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    // Within a limit of 3000 the row's centre comes within half a row of the viewport's middle.
    EXPECT_TRUE(runUntil([&] { return std::abs(rowCentre(row) - middle) <= rowHeight / 2; }, 3000));

    ASSERT_TRUE(runUntil([&] { return !list->isScrolling(); }, 5000));
    meter.stopWatching();
    // The final value is removed too, leaving only positions strictly between start and end.
    drawnBetween.remove(list->verticalScrollBar()->value());
    EXPECT_GE(meter.turnsWhileUnderWay(), 2) << "the GUI thread did not turn during the slide";
    EXPECT_GE(drawnBetween.size(), 1) << "no step of the slide was drawn";

    // Clicking the row that is already selected leaves the list where it stands: once the
    // double-click interval's timer has run, if it was started, and any scroll it began ended.
    QTimer* centreLater = nullptr;
    // The centring timer is found as a single-shot child whose interval equals the double-click
    // interval.
    for (QTimer* timer : view->findChildren<QTimer*>()) {
        if (timer->isSingleShot() && timer->interval() == QApplication::doubleClickInterval())
            centreLater = timer;
    }
    ASSERT_NE(centreLater, nullptr);
    const int scrolled = list->verticalScrollBar()->value();
    // A click on the row that is already selected must leave the scroll value where it was once
    // the timer and any scroll have ended.
    clickRow(row);
    ASSERT_TRUE(runUntil([&] { return !centreLater->isActive() && !list->isScrolling(); }, 5000));
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
}

TEST_F(DrawerViewTest, ClearAlertNamesTheCategoryAndClearsOnlyIt)
{
    f.add(ClipType::text, QStringLiteral("plain"));
    f.add(ClipType::html, QStringLiteral("html"));
    const ClipItem doc = f.add(ClipType::document, QStringLiteral("/tmp/keep.pdf"));
    // The texts depend on the filter alone: All has its own message, other categories name
    // themselves in lower case.
    EXPECT_EQ(DrawerView::clearAlertTitle(ClipFilter::all), QStringLiteral("Clear All clips?"));
    EXPECT_EQ(DrawerView::clearAlertMessage(ClipFilter::all),
        QStringLiteral("This deletes every saved clipboard item and stored payload."));
    EXPECT_EQ(
        DrawerView::clearAlertTitle(ClipFilter::document), QStringLiteral("Clear Document clips?"));
    EXPECT_EQ(DrawerView::clearAlertMessage(ClipFilter::document),
        QStringLiteral("This deletes all saved document clips in the current category."));

    // The Text tab lists the plain and the HTML clip, the two that Cancel must keep.
    f.monitor->setFilter(ClipFilter::text);
    f.monitor->refresh();
    QTest::mouseClick(view->footer()->clearButton(), Qt::LeftButton);
    DrawerAlertSheet* alert = view->clearAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("Clear Text clips?"));
    EXPECT_EQ(alert->message(),
        QStringLiteral("This deletes all saved text clips in the current category."));
    // Drawn inside the drawer, over all of it, with the buttons in their order.
    EXPECT_EQ(alert->parentWidget(), view.get());
    EXPECT_EQ(alert->geometry(), view->rect());
    ASSERT_EQ(alert->buttons().size(), 2);
    EXPECT_EQ(alert->buttons().at(0)->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(alert->buttons().at(1)->text(), QStringLiteral("Clear"));
    EXPECT_LT(alert->buttons().at(0)->mapTo(view.get(), QPoint()).x(),
        alert->buttons().at(1)->mapTo(view.get(), QPoint()).x());

    // Cancel deletes nothing; nor do Return and Escape, which both mean Cancel.
    QTest::mouseClick(alert->button(QStringLiteral("Cancel")), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !view->clearAlert(); }, 5000));
    EXPECT_EQ(listedIds().size(), 2);
    // Return and Escape each close the alert without deleting or pasting, and focus goes back to
    // the search field.
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Escape }) {
        QTest::mouseClick(view->footer()->clearButton(), Qt::LeftButton);
        ASSERT_NE(view->clearAlert(), nullptr);
        press(key);
        ASSERT_TRUE(runUntil([&] { return !view->clearAlert(); }, 5000));
        EXPECT_EQ(listedIds().size(), 2);
        EXPECT_TRUE(pasted.isEmpty());
        EXPECT_TRUE(field()->hasFocus());
    }

    QTest::mouseClick(view->footer()->clearButton(), Qt::LeftButton);
    alert = view->clearAlert();
    ASSERT_NE(alert, nullptr);
    QTest::mouseClick(alert->button(QStringLiteral("Clear")), Qt::LeftButton);
    // Clearing is a write; the list is checked once the monitor has no writes pending.
    ASSERT_TRUE(runUntil([&] { return f.monitor->pendingWrites() == 0; }, 10000));
    EXPECT_TRUE(listedIds().isEmpty());
    EXPECT_EQ(view->selectedClipID(), std::nullopt);
    // Under All only the document is left, so only the Text category was cleared.
    f.monitor->setFilter(ClipFilter::all);
    f.monitor->refresh();
    EXPECT_EQ(listedIds(), QStringList { doc.id });
}

TEST_F(DrawerViewTest, BannerShowsThreeLinesAndItsAlertCopiesTheWholeText)
{
    EXPECT_FALSE(view->banner()->isVisible());
    // An empty message hides the banner just as no message does.
    f.monitor->setBannerMessage(QString());
    EXPECT_FALSE(view->banner()->isVisible());

    const QString message = QStringLiteral(
        "Image OCR failed: first line\nsecond line\nthird line\nfourth line\nfifth line");
    f.monitor->setBannerMessage(message);
    ASSERT_TRUE(view->banner()->isVisible());
    // At a width of 300 only three of the five lines show, the last ending in an ellipsis.
    const QStringList lines = view->banner()->visibleLines(300);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("…")));
    EXPECT_EQ(view->banner()->toolTip(), QStringLiteral("Click to view and copy full message"));

    QTest::mouseClick(view->banner(), Qt::LeftButton);
    DrawerAlertSheet* alert = view->messageDetailAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("Message Detail"));
    EXPECT_EQ(alert->message(), message);
    ASSERT_EQ(alert->buttons().size(), 2);
    EXPECT_EQ(alert->buttons().at(0)->text(), QStringLiteral("Copy"));
    EXPECT_EQ(alert->buttons().at(1)->text(), QStringLiteral("OK"));
    // Copy puts the whole five-line message on the application clipboard and closes the alert.
    QTest::mouseClick(alert->button(QStringLiteral("Copy")), Qt::LeftButton);
    ASSERT_TRUE(runUntil(
        [&] { return QGuiApplication::clipboard()->text(QClipboard::Clipboard) == message; },
        5000));
    ASSERT_TRUE(runUntil([&] { return !view->messageDetailAlert(); }, 5000));

    // Clearing the message with nullopt hides the banner again.
    f.monitor->setBannerMessage(std::nullopt);
    EXPECT_FALSE(view->banner()->isVisible());
}

TEST_F(DrawerViewTest, KeysInTheProgramsOtherWindowsPassUntouched)
{
    f.add(ClipType::text, QStringLiteral("first"));
    f.add(ClipType::text, QStringLiteral("second"));
    const std::optional<QString> selected = view->selectedClipID();
    QLineEdit other; // a field of another window, such as the settings window
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.setText(QStringLiteral("abc"));
    other.setCursorPosition(3);
    // Keys go to the other window's handle: Left moves that field's cursor from 3 to 2, and the
    // drawer neither pastes, moves its selection nor changes its tab.
    QTest::keyClick(other.windowHandle(), Qt::Key_Left);
    QTest::keyClick(other.windowHandle(), Qt::Key_Down);
    QTest::keyClick(other.windowHandle(), Qt::Key_Return);
    QTest::keyClick(other.windowHandle(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(other.cursorPosition(), 2);
    EXPECT_TRUE(pasted.isEmpty());
    EXPECT_EQ(view->selectedClipID(), selected);
    EXPECT_EQ(f.monitor->filter(), ClipFilter::all);
}

TEST(DrawerFooterBarTest, KeyHintsNameTheKeysOfALinuxKeyboard)
{
    QStringList captions;
    QStringList labels;
    for (const auto& hint : DrawerFooterBar::hints()) {
        captions << hint.caption;
        labels << hint.label;
    }
    // Order matters; the range caption uses an en dash, its label a plain hyphen.
    EXPECT_EQ(captions,
        (QStringList { "Ctrl+N", "Ctrl+R", "Alt+T", "Ctrl+V", QString::fromUtf8("Ctrl+1–9") }));
    EXPECT_EQ(labels, (QStringList { "New", "Scan", "Text", "Paste", "1-9" }));
}

TEST(DrawerBannerButtonTest, TranslateMessagesGetTheSpeechBubble)
{
    // Only messages holding the word "translate", in any case, get the speech bubble;
    // "translation" and "Translating" do not.
    const std::pair<const char*, const char*> cases[] = {
        { "Select a text clip to translate.", "character.bubble" },
        { "TRANSLATE failed", "character.bubble" },
        { "System translation failed: x", "checkmark.circle" }, // "translat-ion" only
        { "Translating text with AI...", "checkmark.circle" },
        { "Failed to clear clipboard history.", "checkmark.circle" },
    };
    for (const auto& [message, symbol] : cases) {
        EXPECT_EQ(
            DrawerBannerButton::symbolFor(QString::fromUtf8(message)), QString::fromUtf8(symbol))
            << message;
    }
    // A copy that was not kept never shows a check mark, whatever its words.
    for (const char* message : { "Failed to save clipboard item. The disk is full (No space left "
                                 "on device).",
             "1 copy made while the history was locked could not be kept." }) {
        // With the second argument true the warning triangle wins over any wording.
        EXPECT_EQ(DrawerBannerButton::symbolFor(QString::fromUtf8(message), true),
            QStringLiteral("exclamationmark.triangle"))
            << message;
    }
    // The triangle must exist among the theme's symbols.
    EXPECT_TRUE(TechTheme::hasSymbol(QStringLiteral("exclamationmark.triangle")));
}

TEST_F(DrawerViewTest, HeaderShowsPauseStateAndOpensSettings)
{
    EXPECT_EQ(view->header()->statusText(), QStringLiteral("LIVE"));
    // Pausing monitoring turns the status from LIVE to PAUSED; the empty history counts zero
    // clips.
    f.settings->setMonitoringPaused(true);
    EXPECT_EQ(view->header()->statusText(), QStringLiteral("PAUSED"));
    EXPECT_EQ(view->header()->subtitleText(), QStringLiteral("0 clips"));
    EXPECT_EQ(view->header()->settingsButton()->toolTip(), QStringLiteral("Open Settings"));
    // One click calls the settings callback exactly once.
    QTest::mouseClick(view->header()->settingsButton(), Qt::LeftButton);
    EXPECT_EQ(settingsOpened, 1);
}

} // namespace
