/*
 * Drives the settings window the way a user would and checks what reaches defaults.json, the
 * credential store and the screen. Most tests share a fixture over an in-memory credential store;
 * the keyring tests build their own fixture over a Secret Service store or a failing store.
 * Helpers read a key's value from the file's type and value wrapping, poll up to five seconds for
 * a value to arrive, search folders for leaked bytes, and click or press keys after pending layout
 * has run. Tests cover the single window and its kept tab, focus order, write-through, defaults
 * and limits, launch at login, theme recolouring, the connection check and API key storage.
 */
#include "Features/Settings/SettingsBadge.h"
#include "Features/Settings/SettingsClipboardTab.h"
#include "Features/Settings/SettingsDrawerTab.h"
#include "Features/Settings/SettingsGeneralTab.h"
#include "Features/Settings/SettingsHeader.h"
#include "Features/Settings/SettingsSlider.h"
#include "Features/Settings/SettingsStepper.h"
#include "Features/Settings/SettingsSwitch.h"
#include "Features/Settings/SettingsTabSwitcher.h"
#include "Features/Settings/SettingsTestFixture.h"
#include "Platform/SecretServiceCredentialStore.h"
#include "Support/FailingCredentialStore.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/LoopbackHttpServer.h"
#include "Utils/ThemeModePicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The stored value under key as the file holds it ({"type": ..., "value": ...}).
QJsonValue storedValue(const SettingsTestFixture& f, const QString& key)
{
    // A missing key yields an undefined value rather than an error, so a waiting caller simply
    // keeps polling.
    return f.stored().value(key).toObject().value(QStringLiteral("value"));
}

// Waits for the file to hold the value (writes may be gathered into one, never held back).
::testing::AssertionResult fileHolds(
    const SettingsTestFixture& f, const QString& key, const QJsonValue& expected)
{
    // Polls the file for up to 5000 ms; on timeout the message shows the last value read, wrapped
    // in a one-element array because a QJsonDocument can only serialise an array or object.
    if (QTest::qWaitFor([&] { return storedValue(f, key) == expected; }, 5000)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << key.toStdString() << " holds "
                                         << QJsonDocument(QJsonArray { storedValue(f, key) })
                                                .toJson(QJsonDocument::Compact)
                                                .toStdString();
}

// Every file under a folder whose bytes contain the text.
QStringList filesContaining(const QString& folder, const QByteArray& text)
{
    QStringList found;
    QDirIterator it(
        folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // Files that cannot be opened are skipped rather than failing the search.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) {
            found << file.fileName();
        }
    }
    return found;
}

void click(QWidget* widget)
{
    // A tab just shown is laid out on the next turn of the event loop.
    QCoreApplication::processEvents();
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void press(QWidget* widget, Qt::Key key)
{
    // Focus is taken first so the widget handles the key as it would under a user's hands.
    widget->setFocus();
    QTest::keyClick(widget, key);
}

class SettingsWindowTest : public ::testing::Test
{
protected:
    InMemoryCredentialStore credentials;
    SettingsTestFixture f { credentials };
};

TEST_F(SettingsWindowTest, OneWindowShownRaisedAndKeptWithItsTab)
{
    SettingsView* view = f.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    // A second show must reuse the same view; counting visible top-level windows with the settings
    // title proves no second window opened.
    f.controller->show();
    EXPECT_EQ(f.controller->view(), view);
    int windows = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        windows += top->windowTitle() == QStringLiteral("Vellisent Settings") && top->isVisible();
    }
    EXPECT_EQ(windows, 1);
    EXPECT_TRUE(QTest::qWaitForWindowActive(view));
    EXPECT_EQ(view->size(), QSize(620, 460));
    EXPECT_EQ(view->minimumSize(), view->maximumSize()) << "not resizable";
    EXPECT_EQ(view->selectedTab(), SettingsTab::general);
    EXPECT_EQ(view->header()->shortcutText(), QStringLiteral("Super+Shift+V"));

    click(view->tabSwitcher()->button(SettingsTab::clipboard));
    EXPECT_EQ(view->selectedTab(), SettingsTab::clipboard);
    EXPECT_TRUE(view->clipboardTab()->isVisible());
    EXPECT_FALSE(view->generalTab()->isVisible());
    // Clicking the tab that is already selected leaves the selection unchanged.
    click(view->tabSwitcher()->button(SettingsTab::clipboard));
    EXPECT_EQ(view->selectedTab(), SettingsTab::clipboard);

    view->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }, 5000));
    // After closing, show brings back the same view with the last chosen tab still selected.
    f.controller->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    EXPECT_EQ(f.controller->view(), view);
    EXPECT_EQ(view->selectedTab(), SettingsTab::clipboard);

    // A shortcut stored elsewhere shows in the header at once.
    f.settings->setToggleDrawerShortcut(
        { 0x28, AppShortcut::commandModifier | AppShortcut::optionModifier });
    EXPECT_EQ(view->header()->shortcutText(), QStringLiteral("Super+Alt+K"));
}

TEST_F(SettingsWindowTest, KeyboardFocusWalksTheTabsThenTheControls)
{
    SettingsView* view = f.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    view->tabSwitcher()->button(SettingsTab::general)->setFocus();
    QStringList order;
    // Seven Tab presses record each focus stop's accessible name: the four tab buttons, then the
    // first three controls of the general tab.
    for (int i = 0; i < 7; ++i) {
        order << QApplication::focusWidget()->accessibleName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order,
        (QStringList {
            "General", "Drawer", "Clipboard", "Plugins", "Launch at login", "Day", "Night" }));
}

// Each control, used as a user would, is in defaults.json at once under its key.
TEST_F(SettingsWindowTest, EveryControlWritesThroughToTheFile)
{
    SettingsView* view = f.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    SettingsDrawerTab* drawer = view->drawerTab();
    SettingsClipboardTab* clipboard = view->clipboardTab();

    struct Case
    {
        SettingsTab tab;
        const char* key;
        std::function<void()> use;
        QJsonValue expected;
    };
    // Cases run in order and some build on earlier ones: End puts the width at 520 and Left steps
    // it to 500, the second ignored-apps case appends one letter to Term, Backspace drops the last
    // character of the default base URL, and the target-language case does nothing but check the
    // display name written by the End press before it.
    const std::vector<Case> cases {
        { SettingsTab::general, "visual_theme",
            [&] { click(view->generalTab()->themePicker()->button(AppVisualTheme::glassDay)); },
            QStringLiteral("glassDay") },
        { SettingsTab::drawer, "drawer_edge", [&] { press(drawer->edgePicker(), Qt::Key_Up); },
            QStringLiteral("left") },
        { SettingsTab::drawer, "drawer_width", [&] { press(drawer->widthSlider(), Qt::Key_End); },
            520.0 },
        { SettingsTab::drawer, "drawer_width", [&] { press(drawer->widthSlider(), Qt::Key_Left); },
            500.0 },
        { SettingsTab::drawer, "drawer_animation_speed",
            [&] { press(drawer->animationPicker(), Qt::Key_Down); }, QStringLiteral("slow") },
        { SettingsTab::drawer, "preview_height",
            [&] { press(drawer->previewHeightSlider(), Qt::Key_Home); }, 140.0 },
        { SettingsTab::drawer, "preview_enabled", [&] { click(drawer->previewSwitch()); }, false },
        { SettingsTab::clipboard, "history_max_count",
            [&] { click(clipboard->historyStepper()->upButton()); }, 550 },
        { SettingsTab::clipboard, "dedup_consecutive_enabled",
            [&] { click(clipboard->dedupSwitch()); }, false },
        { SettingsTab::clipboard, "auto_paste_enabled",
            [&] { click(clipboard->autoPasteSwitch()); }, true },
        { SettingsTab::clipboard, "auto_close_drawer_enabled",
            [&] { click(clipboard->autoCloseSwitch()); }, false },
        { SettingsTab::clipboard, "ignored_app_list_text",
            [&] { QTest::keyClicks(clipboard->ignoredAppsEditor(), QStringLiteral("Term")); },
            QStringLiteral("Term") },
        { SettingsTab::clipboard, "ignored_app_list_text",
            [&] { QTest::keyClick(clipboard->ignoredAppsEditor(), Qt::Key_I); },
            QStringLiteral("Termi") },
        { SettingsTab::clipboard, "ignored_file_extensions_text",
            [&] {
                QTest::keyClicks(clipboard->ignoredExtensionsEditor(), QStringLiteral("mov, zip"));
            },
            QStringLiteral("mov, zip") },
        { SettingsTab::clipboard, "pro_ai_enabled", [&] { click(clipboard->translationSwitch()); },
            false },
        { SettingsTab::clipboard, "pro_translation_source_language",
            [&] { press(clipboard->sourcePicker(), Qt::Key_Down); }, QStringLiteral("english") },
        { SettingsTab::clipboard, "pro_translation_target",
            [&] { press(clipboard->targetPicker(), Qt::Key_End); }, QStringLiteral("portuguese") },
        { SettingsTab::clipboard, "pro_translation_target_language", [] {},
            QStringLiteral("Portuguese") },
        { SettingsTab::clipboard, "pro_ai_base_url",
            [&] { QTest::keyClick(clipboard->baseURLField(), Qt::Key_Backspace); },
            QStringLiteral("http://127.0.0.1:4000/v") },
        { SettingsTab::clipboard, "pro_ai_model",
            [&] {
                clipboard->modelField()->selectAll();
                QTest::keyClick(clipboard->modelField(), Qt::Key_Delete);
            },
            QStringLiteral("") },
    };
    // Each case shows its tab before acting, then waits for its value on disk.
    for (const Case& c : cases) {
        view->selectTab(c.tab);
        c.use();
        EXPECT_TRUE(fileHolds(f, QString::fromLatin1(c.key), c.expected));
    }
    // Typing in a field keeps the cursor where the user is.
    clipboard->modelField()->setFocus();
    QTest::keyClicks(clipboard->modelField(), QStringLiteral("local-7b"));
    EXPECT_TRUE(fileHolds(f, QStringLiteral("pro_ai_model"), QStringLiteral("local-7b")));
    // The model field was emptied by the last case, so typing eight characters leaves the cursor
    // at 8, at the end.
    EXPECT_EQ(clipboard->modelField()->cursorPosition(), 8);

    // The window made again over the same file shows what is stored.
    f.controller.reset();
    f.validator.reset();
    f.snapshots.reset();
    f.settings = std::make_unique<SettingsStore>(*f.defaults, f.credentials, QStringList {});
    f.makeController();
    SettingsView* again = f.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(again));
    // Each check matches the last value a case wrote, such as width 500, preview off (which hides
    // the height block) and history 550.
    EXPECT_EQ(again->drawerTab()->edgePicker()->currentText(), QStringLiteral("Left"));
    EXPECT_EQ(again->drawerTab()->widthBadge()->text(), QStringLiteral("500 PX"));
    EXPECT_EQ(again->drawerTab()->animationPicker()->currentText(), QStringLiteral("Slow"));
    EXPECT_FALSE(again->drawerTab()->previewSwitch()->isChecked());
    EXPECT_TRUE(again->drawerTab()->previewHeightBlock()->isHidden());
    EXPECT_EQ(again->clipboardTab()->historyBadge()->text(), QStringLiteral("550"));
    EXPECT_FALSE(again->clipboardTab()->dedupSwitch()->isChecked());
    EXPECT_TRUE(again->clipboardTab()->autoPasteSwitch()->isChecked());
    EXPECT_EQ(again->clipboardTab()->ignoredAppsEditor()->toPlainText(), QStringLiteral("Termi"));
    EXPECT_EQ(again->clipboardTab()->targetPicker()->currentText(), QStringLiteral("Portuguese"));
    EXPECT_EQ(again->clipboardTab()->modelField()->text(), QStringLiteral("local-7b"));
    EXPECT_EQ(again->generalTab()->themeSubtitle()->text(),
        QStringLiteral("Frosted translucent daylight"));
}

TEST_F(SettingsWindowTest, DefaultsAndTheLimitsOfTheSteppedControls)
{
    SettingsView* view = f.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    SettingsDrawerTab* drawer = view->drawerTab();
    SettingsClipboardTab* clipboard = view->clipboardTab();
    // A fresh file gives the defaults: right edge, 420 px width, normal speed and 260 px preview
    // height.
    EXPECT_EQ(drawer->edgePicker()->currentText(), QStringLiteral("Right"));
    EXPECT_EQ(drawer->widthBadge()->text(), QStringLiteral("420 PX"));
    EXPECT_EQ(drawer->animationPicker()->currentText(), QStringLiteral("Normal"));
    EXPECT_EQ(drawer->previewHeightBadge()->text(), QStringLiteral("260 PX"));
    EXPECT_EQ(clipboard->sourcePicker()->itemText(0), QStringLiteral("Auto Detect"));
    // findText returns -1, so the target list has no auto-detect entry though the source list
    // starts with one.
    EXPECT_EQ(clipboard->targetPicker()->findText(QStringLiteral("Auto Detect")), -1);
    EXPECT_EQ(clipboard->baseURLField()->text(), QStringLiteral("http://127.0.0.1:4000/v1"));
    EXPECT_TRUE(clipboard->apiKeyField()->text().isEmpty());
    EXPECT_EQ(clipboard->apiKeyField()->echoMode(), QLineEdit::Password);

    view->selectTab(SettingsTab::clipboard);
    // With the value set to a bound first, a press beyond it leaves the value at 50 below and 5000
    // above.
    f.settings->setHistoryMaxCount(50);
    click(clipboard->historyStepper()->downButton());
    EXPECT_TRUE(fileHolds(f, QStringLiteral("history_max_count"), 50));
    f.settings->setHistoryMaxCount(5000);
    click(clipboard->historyStepper()->upButton());
    EXPECT_TRUE(fileHolds(f, QStringLiteral("history_max_count"), 5000));
    EXPECT_EQ(clipboard->historyBadge()->text(), QStringLiteral("5000"));

    // A width stored from outside shows as it is and is not written back until moved.
    view->selectTab(SettingsTab::drawer);
    // 700.9 lies above the slider's 320 to 520 range; the badge truncates it to 700 while the file
    // keeps it exactly.
    f.settings->setDrawerWidth(700.9);
    EXPECT_EQ(drawer->widthBadge()->text(), QStringLiteral("700 PX"));
    EXPECT_TRUE(fileHolds(f, QStringLiteral("drawer_width"), 700.9));
    // A NaN width shows a dash in place of a number.
    f.settings->setDrawerWidth(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(drawer->widthBadge()->text(), QStringLiteral("\u2014 PX"));
    // Moving the slider from NaN writes some in-range value; the check asks only that it lie
    // between 320 and 520 on a 20 px step.
    press(drawer->widthSlider(), Qt::Key_Right);
    const double moved = f.settings->drawerWidth();
    EXPECT_TRUE(moved >= 320 && moved <= 520 && std::fmod(moved, 20) == 0) << moved;
}

TEST_F(SettingsWindowTest, LaunchAtLoginReportsTheOutcomeInTheColourOfHowTheProgramRuns)
{
    SettingsView* view = f.open();
    SettingsGeneralTab* general = view->generalTab();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    EXPECT_TRUE(general->launchAtLoginStatus()->isHidden());
    const ThemePalette p = TechTheme::activePalette();

    // From the build folder the real service only saves the choice.
    click(general->launchAtLoginSwitch());
    EXPECT_TRUE(f.settings->launchAtLoginEnabled());
    EXPECT_EQ(general->launchAtLoginStatus()->text(),
        QStringLiteral(
            "Launch at login is saved, but desktop registration requires running the installed "
            "program."));
    EXPECT_EQ(general->launchAtLoginStatus()->colour(), p.warning);
    EXPECT_TRUE(general->launchAtLoginStatus()->isVisible());

    // Replaces the registration hooks: the first fails with the text denied, the second returns
    // true.
    general->setLaunchAtLogin(
        [](bool) {
            return Result<QString, LaunchAtLoginError>::failure({ QStringLiteral("denied") });
        },
        [] { return true; });
    click(general->launchAtLoginSwitch()); // off, refused
    // Resets the stored choice to off so the next click tries to turn launch at login on.
    f.settings->setLaunchAtLoginEnabled(false);
    click(general->launchAtLoginSwitch()); // on, refused
    // A refused turn-on leaves both store and switch off, and the line changes to the error text
    // in the muted colour.
    EXPECT_FALSE(f.settings->launchAtLoginEnabled());
    EXPECT_FALSE(general->launchAtLoginSwitch()->isChecked());
    EXPECT_EQ(general->launchAtLoginStatus()->text(),
        QStringLiteral("Could not update launch at login: denied"));
    EXPECT_EQ(general->launchAtLoginStatus()->colour(), p.muted);
    EXPECT_TRUE(fileHolds(f, QStringLiteral("launch_at_login_enabled"), false));

    // Closing the window keeps the line.
    view->close();
    f.controller->show();
    // The general tab is the same widget after close and show, and its status line is not cleared.
    EXPECT_EQ(general->launchAtLoginStatus()->text(),
        QStringLiteral("Could not update launch at login: denied"));
}

TEST_F(SettingsWindowTest, AThemeChangeRecoloursTheWholeWindowAndKeepsTheTab)
{
    SettingsView* view = f.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    // The window opens in the night theme; switching to day must raise the lightness of the pixel
    // at (4, 4) by more than 60.
    const auto lightness = [&] { return view->grab().toImage().pixelColor(4, 4).lightness(); };
    const int night = lightness();
    SettingsText* subtitle = view->generalTab()->themeSubtitle();
    EXPECT_EQ(subtitle->text(), QStringLiteral("Frosted translucent night"));
    EXPECT_EQ(subtitle->colour(), ThemePalette::night().muted);

    click(view->generalTab()->themePicker()->button(AppVisualTheme::glassDay));
    EXPECT_EQ(subtitle->text(), QStringLiteral("Frosted translucent daylight"));
    EXPECT_GT(lightness(), night + 60);
    EXPECT_EQ(subtitle->colour(), ThemePalette::day().muted);
    // The widget palette's window text colour is checked too, so the new colour reaches painting
    // and not only the text's own property.
    EXPECT_EQ(subtitle->palette().color(QPalette::WindowText), ThemePalette::day().muted);
    EXPECT_EQ(view->selectedTab(), SettingsTab::general);
}

TEST_F(SettingsWindowTest, TestButtonRunsTheConnectionCheckAndColoursItsLine)
{
    LoopbackHttpServer server;
    // Points the AI base URL at the loopback server before the window opens, so the tab's check
    // reaches it.
    f.settings->setProAIBaseURL(server.origin() + QStringLiteral("/v1"));
    f.settings->setProAIAPIKey(QStringLiteral("sk-test"));
    SettingsView* view = f.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    view->selectTab(SettingsTab::clipboard);
    SettingsClipboardTab* tab = view->clipboardTab();
    const ThemePalette p = TechTheme::activePalette();
    // What the tab showed the moment a new check cleared the old result: a loopback answer
    // may already be back by the time the click returns.
    struct WhileTesting
    {
        bool lineHidden;
        QString buttonText;
        bool buttonEnabled;
    };
    std::optional<WhileTesting> whileTesting;
    // A check that starts clears the status message to nullopt; the handler records the tab's
    // state at that moment.
    QObject::connect(f.validator.get(), &AIConnectionValidator::statusMessageChanged, tab,
        [&](const std::optional<QString>& message) {
            if (!message) {
                whileTesting = WhileTesting { tab->testStatus()->isHidden(),
                    tab->testButton()->text(), tab->testButton()->isEnabled() };
            }
        });

    // A failure whose server text happens to say "OK" is still a failure.
    server.respond("/v1/models", { 401, R"({"error":{"message":"Bad key, OK?"}})", {} });
    click(tab->testButton());
    ASSERT_TRUE(whileTesting.has_value());
    EXPECT_EQ(whileTesting->buttonText, QStringLiteral("Testing\u2026"));
    EXPECT_FALSE(whileTesting->buttonEnabled);
    EXPECT_TRUE(whileTesting->lineHidden);
    // The button coming back enabled marks the end of the check; up to 20 s is allowed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->testButton()->isEnabled(); }, 20000));
    EXPECT_EQ(tab->testStatus()->text(), QStringLiteral("AI connection failed: Bad key, OK?"));
    EXPECT_EQ(tab->testStatus()->colour(), p.warning);

    server.respond("/v1/models", { 200, "{}", {} });
    whileTesting.reset();
    click(tab->testButton());
    ASSERT_TRUE(whileTesting.has_value());
    EXPECT_TRUE(whileTesting->lineHidden) << "the old result goes while testing";
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->testButton()->isEnabled(); }, 20000));
    EXPECT_EQ(tab->testButton()->text(), QStringLiteral("Test AI Connection"));
    EXPECT_EQ(tab->testStatus()->text(), QStringLiteral("AI connection OK."));
    EXPECT_EQ(tab->testStatus()->colour(), p.success);
}

// The key typed into the field goes to the Secret Service and nowhere on disk.
TEST(SettingsApiKeyKeyringTest, TypedKeyIsInTheKeyringAndInNoFile)
{
    // Skips unless HOME is the temporary home the keyring script sets up.
    if (!qEnvironmentVariable("HOME").contains(QLatin1String("/vellisent-test."))) {
        GTEST_SKIP() << "needs the private session bus of tests/with-display.sh --keyring";
    }
    SecretServiceCredentialStore keyring(
        QStringLiteral("settings-window-test"), QStringLiteral("Vellisent test key"));
    SettingsTestFixture f(keyring);
    SettingsView* view = f.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    view->selectTab(SettingsTab::clipboard);
    QLineEdit* field = view->clipboardTab()->apiKeyField();
    field->setFocus();
    const QString key = QStringLiteral("sk-settings-4f1c9e0b77");
    QTest::keyClicks(field, key);

    // The keyring is written in the background, the newest key last.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto held = keyring.read();
            return held.ok() && held.value() == key;
        },
        10000));
    // Read once more so a failure reports the store's own error message.
    const auto held = keyring.read();
    ASSERT_TRUE(held.ok()) << held.error().message().toStdString();
    EXPECT_EQ(held.value(), key);
    EXPECT_TRUE(view->clipboardTab()->apiKeyWarning()->isHidden());
    // The field uses password echo, so the typed text does not appear in what it displays.
    EXPECT_EQ(field->displayText().contains(QStringLiteral("settings")), false);
    // Searches the fixture folder and the XDG config, data and cache folders; unset variables give
    // empty paths, which are skipped.
    for (const QString& folder : { f.dir.path(), qEnvironmentVariable("XDG_CONFIG_HOME"),
             qEnvironmentVariable("XDG_DATA_HOME"), qEnvironmentVariable("XDG_CACHE_HOME") }) {
        if (!folder.isEmpty()) {
            EXPECT_EQ(filesContaining(folder, key.toUtf8()).join(", "), QString())
                << folder.toStdString();
        }
    }
    // Removes the test entry so later runs start without it.
    ASSERT_TRUE(keyring.remove().ok());
}

TEST(SettingsApiKeyKeyringTest, RefusingKeyringShowsTheSessionOnlyWarning)
{
    FailingCredentialStore refusing;
    SettingsTestFixture f(refusing);
    SettingsView* view = f.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    view->selectTab(SettingsTab::clipboard);
    QLineEdit* field = view->clipboardTab()->apiKeyField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("sk-x"));
    SettingsText* warning = view->clipboardTab()->apiKeyWarning();
    // The store refuses the write, so the warning appears, yet the key stays usable in memory and
    // reaches no file in the fixture folder.
    EXPECT_TRUE(QTest::qWaitFor([&] { return warning->isVisible(); }, 10000));
    EXPECT_EQ(warning->text(),
        QStringLiteral(
            "Could not save the API key to the system keyring; it is kept for this session only."));
    EXPECT_EQ(f.settings->proAIAPIKey(), QStringLiteral("sk-x"));
    EXPECT_EQ(filesContaining(f.dir.path(), "sk-x").join(", "), QString());
}

} // namespace
