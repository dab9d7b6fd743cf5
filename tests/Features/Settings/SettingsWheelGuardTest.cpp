/*
 * Checks with real wheel events, sent through xdotool, that a settings control under the pointer
 * lets the wheel scroll the page while it lacks keyboard focus, and takes the wheel itself once
 * focused. The fixture opens and activates the window; each case then selects a tab, waits for the
 * page to settle with room to scroll, parks focus on the tab button, and compares the control's
 * shown value, the page position and the defaults file before and after a notch. storedNow flushes
 * the defaults store first so pending writes are part of each comparison.
 */
#include "Features/Settings/SettingsWheelGuard.h"

#include "Features/Settings/SettingsClipboardTab.h"
#include "Features/Settings/SettingsDrawerTab.h"
#include "Features/Settings/SettingsSlider.h"
#include "Features/Settings/SettingsStepper.h"
#include "Features/Settings/SettingsTabSwitcher.h"
#include "Features/Settings/SettingsTestFixture.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/RunUntil.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One notch of a real mouse wheel (XTest buttons 4 and 5) at a point on the screen.
void wheelAt(const QPoint& global, bool down)
{
    // --sync waits until the pointer has arrived before clicking; button 5 turns the wheel down
    // and 4 up. The assertion fails the test if xdotool is missing or exits non-zero, but only
    // returns from this helper.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                  { QStringLiteral("mousemove"), QStringLiteral("--sync"),
                      QString::number(global.x()), QString::number(global.y()),
                      QStringLiteral("click"), down ? QStringLiteral("5") : QStringLiteral("4") }),
        0);
}

class SettingsWheelGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = f.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    }

    QJsonObject storedNow() const
    {
        // Flushes gathered writes so the file on disk matches the store at this moment.
        f.defaults->flush();
        return f.stored();
    }

    InMemoryCredentialStore credentials;
    SettingsTestFixture f { credentials };
    SettingsView* view = nullptr;
};

TEST_F(SettingsWheelGuardTest, TheWheelScrollsThePageUntilAControlHasTheFocus)
{
    struct Case
    {
        const char* what;
        SettingsTab tab;
        std::function<QWidget*()> control;
        // What the control shows, to tell whether the wheel changed it.
        std::function<QString()> shown;
    };
    SettingsDrawerTab* drawer = view->drawerTab();
    SettingsClipboardTab* clipboard = view->clipboardTab();
    const std::vector<Case> cases {
        { "preview height slider", SettingsTab::drawer,
            [&] { return drawer->previewHeightSlider(); },
            [&] { return QString::number(f.settings->previewHeight()); } },
        { "animation picker", SettingsTab::drawer, [&] { return drawer->animationPicker(); },
            [&] { return rawValue(f.settings->drawerAnimationSpeed()); } },
        { "history stepper", SettingsTab::clipboard,
            [&] { return clipboard->historyStepper()->upButton(); },
            [&] { return QString::number(f.settings->historyMaxCount()); } },
    };
    QScrollBar* page = view->scrollArea()->verticalScrollBar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->selectTab(c.tab);
        QWidget* control = c.control();
        // The page settled after its spring, then the control in view with room to scroll the
        // page either way it is turned.
        ASSERT_TRUE(runUntil(
            [&] {
                return view->pageOffset() == 0 && !view->tabSwitcher()->isMoving()
                    && page->maximum() > 0;
            },
            5000));
        // A vertical margin of 120 leaves page above and below the control, so the wheel still has
        // somewhere to move the page.
        view->scrollArea()->ensureWidgetVisible(control, 0, 120);
        QAbstractButton* tabButton = view->tabSwitcher()->button(c.tab);
        // Focus sits on the tab button so the control starts unfocused.
        tabButton->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(runUntil([&] { return tabButton->hasFocus(); }, 5000));
        // Turns down unless the page is already at the bottom, so the notch can always scroll.
        const bool down = page->value() < page->maximum();
        const QJsonObject before = storedNow();
        const QString shownBefore = c.shown();
        const int scrolledBefore = page->value();

        // Global coordinates, because xdotool moves the screen pointer rather than posting to a
        // widget.
        const QPoint centre = control->mapToGlobal(control->rect().center());
        wheelAt(centre, down);
        EXPECT_TRUE(runUntil([&] { return page->value() != scrolledBefore; }, 5000))
            << "the page did not scroll";
        // The notch that scrolled the page has been handled, and the control saw it first.
        EXPECT_EQ(c.shown(), shownBefore);
        EXPECT_EQ(storedNow(), before);
        EXPECT_FALSE(control->hasFocus());

        // Focused, the control takes the wheel and the page stays where it is.
        view->scrollArea()->ensureWidgetVisible(control, 0, 120);
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(runUntil([&] { return control->hasFocus(); }, 5000));
        const int scrolledFocused = page->value();
        wheelAt(control->mapToGlobal(control->rect().center()), down);
        EXPECT_TRUE(runUntil([&] { return c.shown() != shownBefore; }, 5000))
            << "the focused control did not take the wheel";
        EXPECT_EQ(page->value(), scrolledFocused);
        // Unlike the unfocused notch, the change taken by the focused control reaches the file.
        EXPECT_NE(storedNow(), before);
    }
}

} // namespace
