#include "App/VellisentApplication.h"

#include "Features/Drawer/DrawerHeaderBar.h"
#include "Features/Drawer/DrawerSymbolButton.h"
#include "Features/Drawer/DrawerView.h"
#include "Features/Drawer/DrawerWindowController.h"
#include "Features/MenuBar/MenuBarController.h"
#include "Features/Settings/SettingsWindowController.h"
#include "Pipeline/ClipPluginInstallStore.h"
#include "Pro/AI/AIConnectionValidator.h"
#include "Pro/Vocabulary/VocabularyStore.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Services/Hotkey/HotkeyManager.h"
#include "Settings/SettingsStore.h"
#include "Support/BuiltProgram.h"
#include "Support/GatedCredentialStore.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"
#include "Support/OtherClientGrab.h"

#include <QAction>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <signal.h>
#include <sqlite3.h>

namespace {

const QString kOwnerTool = QStringLiteral(VELLISENT_TEST_TOOLS_DIR "/clipboard-owner");
const QString kGrabKeyTool = QStringLiteral(VELLISENT_TEST_TOOLS_DIR "/grab-key");

// Starts a helper process and waits for its first line.
std::unique_ptr<QProcess> startTool(
    const QString& program, const QStringList& arguments, QByteArray* firstLine)
{
    auto process = std::make_unique<QProcess>();
    process->start(program, arguments);
    EXPECT_TRUE(process->waitForStarted(5000));
    while (!process->canReadLine() && process->waitForReadyRead(5000)) { }
    *firstLine = process->readLine().trimmed();
    return process;
}

void stop(QProcess& process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(3000);
    }
}

QStringList storedTexts(const QString& databasePath)
{
    QStringList texts;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT plain_text FROM clips ORDER BY created_at DESC", -1,
                &statement, nullptr)
            == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                texts << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return texts;
}

QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class ProgramRun
{
public:
    explicit ProgramRun(const QString& dataDirectory)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELLISENT_DATA_DIR", dataDirectory);
        process.setProcessEnvironment(environment);
        process.start(builtProgramPath(), {});
    }
    ~ProgramRun() { stop(process); }

    QProcess process;
};

TEST(VellisentProgramTest, SecondStartIsRefusedAndTheRunningCopyKeepsCapturing)
{
    ASSERT_TRUE(QFileInfo(builtProgramPath()).isExecutable()) << qPrintable(builtProgramPath());
    QTemporaryDir dataDir;
    const QString database = dataDir.path() + "/clips.sqlite";

    QByteArray line;
    auto before = startTool(kOwnerTool, { "--text", "text/plain=there before start" }, &line);
    ASSERT_EQ(line, "ready");

    ProgramRun first(dataDir.path());
    ASSERT_TRUE(first.process.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(database); }, 10000));
    QTest::qWait(1000); // past the first polls

    const QByteArray digest = fileDigest(database);
    const QDateTime modified = QFileInfo(database).lastModified();
    {
        ProgramRun second(dataDir.path());
        ASSERT_TRUE(second.process.waitForFinished(10000));
        EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.process.exitCode(), 1);
        EXPECT_EQ(second.process.readAllStandardError(), "Vellisent is already running.\n");
    }
    EXPECT_EQ(fileDigest(database), digest);
    EXPECT_EQ(QFileInfo(database).lastModified(), modified);
    EXPECT_EQ(first.process.state(), QProcess::Running);

    // What was on the clipboard at start is not taken in; a later copy is.
    EXPECT_TRUE(storedTexts(database).isEmpty());
    auto copy = startTool(kOwnerTool, { "--text", "text/plain=copied while running" }, &line);
    ASSERT_EQ(line, "ready");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return storedTexts(database) == QStringList { "copied while running" }; }, 5000))
        << storedTexts(database).join(" | ").toStdString();

    // A copy that died without letting go does not keep the next start out.
    ::kill(pid_t(first.process.processId()), SIGKILL);
    ASSERT_TRUE(first.process.waitForFinished(5000));
    ProgramRun third(dataDir.path());
    ASSERT_TRUE(third.process.waitForStarted(5000));
    EXPECT_FALSE(third.process.waitForFinished(1500))
        << third.process.readAllStandardError().constData();
    EXPECT_EQ(third.process.state(), QProcess::Running);

    // A session that ends sends SIGTERM: the program quits as from its menu.
    third.process.terminate();
    ASSERT_TRUE(third.process.waitForFinished(10000));
    EXPECT_EQ(third.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(third.process.exitCode(), 0);

    stop(*before);
    stop(*copy);
}

// What a start that cannot go on prints: one plain line on standard error, exit 1.
TEST(VellisentProgramTest, StartsThatCannotGoOnSayWhyInOneLine)
{
    struct Case
    {
        const char* name;
        QMap<QString, QString> set;
        QStringList unset;
        QByteArray expected;
    };
    const Case cases[] = {
        { "lock under /proc", { { "VELLISENT_DATA_DIR", "/proc/vellisent-test" } }, {},
            "Vellisent cannot create its lock file /proc/vellisent-test/vellisent.lock: No such "
            "file or directory.\n" },
        { "no display", {}, { "DISPLAY" },
            "Vellisent needs an X11 display, but DISPLAY is not set. Start it from a desktop "
            "session.\n" },
        { "display that does not answer", { { "DISPLAY", ":4242" } }, {},
            "Vellisent cannot open the X11 display named by DISPLAY (:4242).\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dataDir;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELLISENT_DATA_DIR", dataDir.path());
        for (auto it = c.set.cbegin(); it != c.set.cend(); ++it)
            environment.insert(it.key(), it.value());
        for (const QString& name : c.unset)
            environment.remove(name);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(builtProgramPath(), {});
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_EQ(program.readAllStandardError(), c.expected);
        EXPECT_FALSE(QFile::exists(dataDir.path() + "/clips.sqlite"));
    }
}

// With no tray host (this X server has none) the hot key is the only way in: the program says
// which key that is, and when another program holds it, says so in plain words on stderr.
TEST(VellisentProgramTest, WithoutATraySaysWhichKeyIsTheWayInOrThatItIsTaken)
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "a system tray is running on this display";
    struct Case
    {
        const char* name;
        bool keyTaken;
        QByteArray expected;
    };
    const Case cases[] = {
        { "free key", false, "No system tray is available; the drawer opens with Super+Shift+V." },
        { "key taken", true,
            "Vellisent cannot be reached: Super+Shift+V is already used by another program. "
            "Without a system tray it can be reached only through that hot key; free the key "
            "combination and start Vellisent again.\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<OtherClientGrab> grab;
        if (c.keyTaken) {
            grab.emplace("AB04", "super+shift");
            ASSERT_TRUE(grab->held()) << grab->answer().constData();
        }
        QTemporaryDir dataDir;
        ProgramRun program(dataDir.path());
        QByteArray errors;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                errors += program.process.readAllStandardError();
                return errors.contains(c.expected);
            },
            20000))
            << errors.constData();
        // It keeps running: capture goes on, and the key may be freed later.
        EXPECT_EQ(program.process.state(), QProcess::Running);
        if (c.keyTaken) {
            EXPECT_TRUE(errors.contains("RegisterEventHotKey failed with status 10"));
        } else {
            EXPECT_FALSE(errors.contains("already used"));
            OtherClientGrab late("AB04", "super+shift");
            EXPECT_TRUE(late.answer().startsWith("failed")) << "the program holds the key";
        }
    }
}

class VellisentApplicationTest : public ::testing::Test
{
protected:
    std::unique_ptr<VellisentApplication> makeApplication()
    {
        VellisentApplication::Environment environment;
        environment.defaults = &defaults;
        environment.credentials = &credentials;
        environment.dataDirectory = dataDir.path();
        return std::make_unique<VellisentApplication>(environment);
    }

    static QStringList menuTitles(const MenuBarController& controller)
    {
        QStringList titles;
        for (const QAction* action : controller.menu()->actions())
            titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return titles;
    }

    QTemporaryDir dataDir;
    InMemoryDefaultsStore defaults;
    InMemoryCredentialStore credentials;
};

TEST_F(VellisentApplicationTest, LaunchBuildsEverythingInOrderAndStartsPolling)
{
    defaults.seed("monitoring_paused", true);
    auto app = makeApplication();

    // Constructed: the settings exist, nothing has touched the history yet.
    EXPECT_TRUE(app->settings().monitoringPaused());
    EXPECT_FALSE(QFile::exists(dataDir.path() + "/clips.sqlite"));
    EXPECT_EQ(app->drawerController(), nullptr);
    EXPECT_EQ(app->menuBarController(), nullptr);
    EXPECT_EQ(app->hotkeyManager(), nullptr);
    EXPECT_EQ(app->connectionValidator(), nullptr);
    EXPECT_EQ(app->vocabularyStore().filePath(), dataDir.path() + "/vocabulary.json");
    // The plugin list is read at start from the data folder's Plugins folder.
    EXPECT_EQ(app->pluginInstallStore().pluginsDirectory(), dataDir.path() + "/Plugins");
    EXPECT_TRUE(QFileInfo(dataDir.path() + "/Plugins").isDir());

    app->applicationDidFinishLaunching();
    EXPECT_TRUE(QFile::exists(dataDir.path() + "/clips.sqlite"));
    EXPECT_TRUE(QFileInfo(dataDir.path() + "/payloads").isDir());
    ASSERT_NE(app->drawerController(), nullptr);
    ASSERT_NE(app->menuBarController(), nullptr);
    ASSERT_NE(app->hotkeyManager(), nullptr);
    ASSERT_NE(app->connectionValidator(), nullptr);
    EXPECT_FALSE(app->connectionValidator()->isTesting());
    EXPECT_FALSE(app->drawerController()->panel()) << "the panel is made after the start";
    EXPECT_TRUE(app->clipboardMonitor().isRunning());
    // Once the start's work is done, the drawer is made ready for its first opening, unseen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->drawerController()->panel(); }, 5000));
    EXPECT_FALSE(app->drawerController()->isShown());
    EXPECT_FALSE(app->clipboardMonitor().bannerMessage());

    // Started paused: the menu says so, and follows the setting from then on.
    EXPECT_EQ(menuTitles(*app->menuBarController()),
        QStringList({ "Monitoring Paused", "-", "Open Drawer", "Resume Monitoring", "Clear History",
            "-", "Settings", "-", "Quit" }));
    app->settings().setMonitoringPaused(false);
    EXPECT_EQ(menuTitles(*app->menuBarController()).first(), "Monitoring Active");

    // Only the toggle-drawer shortcut is registered; another client cannot take it now.
    EXPECT_EQ(app->hotkeyManager()->activeShortcuts().size(), 1u);
    QByteArray line;
    auto grab = startTool(kGrabKeyTool, { "AB04", "super+shift" }, &line);
    EXPECT_TRUE(line.startsWith("failed")) << line.constData();
    stop(*grab);

    // The hot key reaches the drawer.
    QProcess::execute("xdotool", { "key", "super+shift+v" });
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->drawerController()->isShown(); }, 5000));
    app->drawerController()->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app->drawerController()->isShown(); }, 5000));

    // Quitting stops the poll and nothing else.
    app->applicationWillTerminate();
    EXPECT_FALSE(app->clipboardMonitor().isRunning());
}

// A keyring that waits for its unlock prompt holds up nothing: the tray menu, the hot key and
// capture are up before it answers. Answered "locked", the old plain-text key serves this run
// only and nothing is moved or deleted; answered with the item, the stored key is used and the
// old copy, no longer needed, goes.
TEST_F(VellisentApplicationTest, TrayAndHotKeyComeUpBeforeTheKeyringAnswers)
{
    struct Case
    {
        const char* name;
        GatedCredentialStore::Answer answer;
        QString keyInUse;
        std::optional<QString> warning;
        std::optional<QString> legacyLeft;
    };
    const Case cases[] = {
        { "locked", GatedCredentialStore::Answer::locked, "sk-legacy",
            SettingsStore::apiKeyNotSavedMessage(), "sk-legacy" },
        { "found", GatedCredentialStore::Answer::found, "sk-stored", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        InMemoryDefaultsStore settingsFile;
        settingsFile.seed("pro_ai_api_key", QStringLiteral("sk-legacy"));
        GatedCredentialStore keyring(c.answer, QStringLiteral("sk-stored"));
        VellisentApplication::Environment environment;
        environment.defaults = &settingsFile;
        environment.credentials = &keyring;
        environment.dataDirectory = data.path();
        VellisentApplication app(environment);
        ASSERT_TRUE(QTest::qWaitFor([&] { return keyring.isWaiting(); }, 10000));

        app.applicationDidFinishLaunching();
        if (app.menuBarController() && !app.menuBarController()->menu()->isEmpty())
            keyring.note("tray menu built");
        if (app.hotkeyManager() && app.hotkeyManager()->isRegistered(AppAction::toggleDrawer))
            keyring.note("hot key registered");
        if (app.clipboardMonitor().isRunning())
            keyring.note("capture running");
        EXPECT_FALSE(app.settings().isApiKeyLoaded());

        keyring.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.settings().isApiKeyLoaded(); }, 10000));
        keyring.note("key loaded");
        EXPECT_EQ(keyring.events(),
            QStringList({ "keyring asked", "tray menu built", "hot key registered",
                "capture running", "keyring answered", "key loaded" }));
        EXPECT_EQ(app.settings().proAIAPIKey(), c.keyInUse);
        EXPECT_EQ(app.settings().apiKeyStorageWarning(), c.warning);
        EXPECT_EQ(settingsFile.stringValue("pro_ai_api_key"), c.legacyLeft);
    }
}

TEST_F(VellisentApplicationTest, HotKeyErrorsReachTheBannerAndASuccessfulChangeClearsIt)
{
    auto app = makeApplication();
    app->applicationDidFinishLaunching();
    ClipboardMonitorService& monitor = app->clipboardMonitor();

    // Super+Alt+K is held by another client.
    QByteArray line;
    auto grab = startTool(kGrabKeyTool, { "AC08", "super+alt" }, &line);
    ASSERT_EQ(line, "ready");
    const AppShortcut taken { 40, AppShortcut::commandModifier | AppShortcut::optionModifier };
    EXPECT_FALSE(app->saveShortcut(AppAction::toggleDrawer, taken));
    EXPECT_EQ(monitor.bannerMessage(),
        QStringLiteral("Could not register Super+Alt+K. Reverted to Super+Shift+V."));

    // Any banner goes with the next successful change.
    monitor.setBannerMessage(QStringLiteral("Failed to save clipboard item."));
    const AppShortcut free { 2, AppShortcut::controlModifier | AppShortcut::optionModifier };
    EXPECT_TRUE(app->saveShortcut(AppAction::toggleDrawer, free));
    EXPECT_FALSE(monitor.bannerMessage());
    stop(*grab);
}

TEST_F(VellisentApplicationTest, ClearHistoryFromTheMenuEmptiesTheListAndPayloadsSilently)
{
    auto app = makeApplication();
    app->applicationDidFinishLaunching();
    ClipboardMonitorService& monitor = app->clipboardMonitor();

    QByteArray line;
    auto copy = startTool(kOwnerTool, { "--text", "text/html=<b>bold</b>" }, &line);
    ASSERT_EQ(line, "ready");
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.clips().size() == 1; }, 5000));
    QFile stray(app->payloadsDirectory() + "/stray.tmp");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    ASSERT_EQ(QDir(app->payloadsDirectory()).entryList(QDir::Files).size(), 2);

    for (QAction* action : app->menuBarController()->menu()->actions()) {
        if (action->text() == "Clear History")
            action->trigger();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.pendingWrites() == 0; }, 10000));
    EXPECT_TRUE(monitor.clips().isEmpty());
    EXPECT_TRUE(QDir(app->payloadsDirectory()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(monitor.bannerMessage());

    // The content still on the clipboard is not taken in again.
    QTest::qWait(1200);
    EXPECT_TRUE(monitor.clips().isEmpty());
    stop(*copy);
}

TEST_F(VellisentApplicationTest, TraySettingsAndTheDrawerGearOpenOneSettingsWindow)
{
    auto app = makeApplication();
    app->applicationDidFinishLaunching();
    ASSERT_NE(app->settingsWindowController(), nullptr);
    EXPECT_EQ(app->settingsWindowController()->view(), nullptr) << "made on the first request";

    for (QAction* action : app->menuBarController()->menu()->actions()) {
        if (action->text() == "Settings")
            action->trigger();
    }
    SettingsView* window = app->settingsWindowController()->view();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(window->windowTitle(), "Vellisent Settings");

    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
    app->drawerController()->open();
    ASSERT_NE(app->drawerController()->view(), nullptr);
    app->drawerController()->view()->header()->settingsButton()->click();
    EXPECT_EQ(app->settingsWindowController()->view(), window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

} // namespace
