/*
 * Drives the program in two ways. The first starts the built executable on its own data folder and
 * watches its exit code, standard error and SQLite database. The second runs a
 * VellisentApplication in process, fed with in-memory settings and credential stores. Helper tools
 * take the clipboard or grab keys as other X clients would, and xdotool sends real keys and
 * clicks. In-process tests keep the order the application needs: construct it, call
 * applicationDidFinishLaunching to build the history, controllers, hot keys and polling, then call
 * applicationWillTerminate to stop the poll.
 */
#include "App/VellisentApplication.h"

#include "Features/Drawer/DrawerHeaderBar.h"
#include "Features/Drawer/DrawerSearchBar.h"
#include "Features/Drawer/DrawerSymbolButton.h"
#include "Features/Drawer/DrawerView.h"
#include "Features/Drawer/DrawerWindowController.h"
#include "Features/MenuBar/MenuBarController.h"
#include "Features/Settings/SettingsGeneralTab.h"
#include "Features/Settings/SettingsView.h"
#include "Features/Settings/SettingsWindowController.h"
#include "Pipeline/ClipPluginInstallStore.h"
#include "Pro/AI/AIConnectionValidator.h"
#include "Pro/Vocabulary/VocabularyStore.h"
#include "Pro/Vocabulary/VocabularyView.h"
#include "Pro/Vocabulary/VocabularyWindowController.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Services/Hotkey/HotkeyManager.h"
#include "Settings/SettingsStore.h"
#include "Support/BuiltProgram.h"
#include "Support/GatedCredentialStore.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"
#include "Support/OtherClientGrab.h"
#include "Support/RunUntil.h"
#include "Utils/TechTheme.h"
#include "Utils/ThemeModePicker.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Helper programs built beside the tests. One takes the clipboard with the formats given and
// prints ready. The other grabs a key with the given modifiers and prints its result.
const QString kOwnerTool = QStringLiteral(VELLISENT_TEST_TOOLS_DIR "/clipboard-owner");
const QString kGrabKeyTool = QStringLiteral(VELLISENT_TEST_TOOLS_DIR "/grab-key");

// Starts a helper process and waits for its first line.
std::unique_ptr<QProcess> startTool(
    const QString& program, const QStringList& arguments, QByteArray* firstLine)
{
    // Waits up to five seconds per chunk until a whole line has arrived. If output stops,
    // firstLine gets whatever was read, possibly nothing, so the caller's comparison fails.
    auto process = std::make_unique<QProcess>();
    process->start(program, arguments);
    EXPECT_TRUE(process->waitForStarted(5000));
    while (!process->canReadLine() && process->waitForReadyRead(5000)) { }
    *firstLine = process->readLine().trimmed();
    return process;
}

void stop(QProcess& process)
{
    // Kills only a process that is still running, then waits briefly so it is reaped before the
    // QProcess goes away.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(3000);
    }
}

QStringList storedTexts(const QString& databasePath)
{
    // Returns texts newest first. A missing database or missing clips table gives an empty list
    // rather than an error, so callers can poll before the program has written anything.
    QStringList texts;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT plain_text FROM clips ORDER BY created_at DESC", -1,
                &statement, nullptr)
            == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                // A NULL plain_text becomes an empty string here.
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
    // An unreadable or missing file gives an empty digest.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Starts the built program on the given data folder, inheriting the rest of the environment. It
// kills the program when the object goes out of scope, so a failed assertion leaves no copy
// running.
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
    // This text is on the clipboard before the program starts, and it must never enter the
    // history.
    auto before = startTool(kOwnerTool, { "--text", "text/plain=there before start" }, &line);
    ASSERT_EQ(line, "ready");

    ProgramRun first(dataDir.path());
    ASSERT_TRUE(first.process.waitForStarted(30000));
    // Waits until the program reports itself up, so the first copy holds the lock before the
    // second one starts.
    ASSERT_TRUE(runUntil([&] { return programStarted(first.process.processId()); }, 60000));

    // Digest and modification time taken before the refused start, to show that the start left the
    // database untouched.
    const QByteArray digest = fileDigest(database);
    const QDateTime modified = QFileInfo(database).lastModified();
    {
        ProgramRun second(dataDir.path());
        // The refused copy must exit by itself with code 1 and exactly this line. The end of the
        // scope kills it if it did not.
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
    // The list must be exactly this one text, which shows the content present at start was not
    // taken in.
    EXPECT_TRUE(runUntil(
        [&] { return storedTexts(database) == QStringList { "copied while running" }; }, 30000))
        << storedTexts(database).join(" | ").toStdString();

    // A copy that died without letting go does not keep the next start out.
    ::kill(pid_t(first.process.processId()), SIGKILL);
    // SIGKILL skips every clean-up, so the lock file is left naming a dead pid for the next start
    // to take over.
    ASSERT_TRUE(first.process.waitForFinished(5000));
    ProgramRun third(dataDir.path());
    ASSERT_TRUE(third.process.waitForStarted(30000));
    // Refused, it would end before it made its drawer.
    EXPECT_TRUE(runUntil(
        [&] {
            // Ends the wait in either case: an exit means the start was refused, and a started
            // program means it got past the lock. The next check tells the two apart.
            return third.process.state() == QProcess::NotRunning
                || programStarted(third.process.processId());
        },
        60000));
    EXPECT_EQ(third.process.state(), QProcess::Running)
        << third.process.readAllStandardError().constData();

    // A session that ends sends SIGTERM: the program quits as from its menu.
    third.process.terminate();
    // terminate sends SIGTERM. A normal exit with code 0 shows the signal was handled as a quit
    // rather than ending the process outright.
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
        // Case values are inserted after the temporary data folder, so the /proc case replaces it.
        // Names listed in unset are removed after that.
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
        // A start that cannot go on must not leave a database in the data folder.
        EXPECT_FALSE(QFile::exists(dataDir.path() + "/clips.sqlite"));
    }
}

// A data folder copied from elsewhere or made under a loose umask: the start makes it and the
// history's files private, says so in one log line, and leaves what is not its own alone.
TEST(VellisentProgramTest, AStartMakesTheHistoryPrivate)
{
    ASSERT_TRUE(QFileInfo(builtProgramPath()).isExecutable()) << qPrintable(builtProgramPath());
    QTemporaryDir dataDir;
    const QString database = dataDir.path() + "/clips.sqlite";
    const QString payloads = dataDir.path() + "/payloads";
    ASSERT_TRUE(QDir().mkpath(payloads));
    // The picture is named by a new clip id, and the row inserted below points to it. notes.txt
    // sits in payloads, but no row names it.
    const QString pictureId = ClipItem::newId();
    const QString picture = payloads + "/" + pictureId + ".png";
    const QString foreign = payloads + "/notes.txt";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database.toUtf8().constData(), &db), SQLITE_OK);
        // A minimal clips table with one media row whose payload_path is the picture, giving the
        // program exactly one payload of its own to tighten.
        const QString sql
            = QStringLiteral("CREATE TABLE clips (id TEXT PRIMARY KEY, created_at REAL NOT NULL, "
                             "type TEXT NOT NULL, plain_text TEXT, payload_path TEXT, source_app "
                             "TEXT, is_pinned INTEGER DEFAULT 0, content_hash TEXT);"
                             "INSERT INTO clips (id, created_at, type, payload_path) "
                             "VALUES ('%1', 1, 'media', '%2');")
                  .arg(pictureId, picture);
        ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // Empty -wal and -shm files are what a copied folder may bring along; SQLite takes them up.
    for (const QString& path : { database + "-wal", database + "-shm", picture, foreign }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    }
    // Every file is made readable and writable by all, and the folder gets 0777, as a loose umask
    // or a copied folder would leave them.
    for (const QString& path : { database, database + "-wal", database + "-shm", picture, foreign })
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dataDir.path()).constData(), 0777), 0);
    // Returns only the permission bits. lstat does not follow links, and a missing file gives 0,
    // which no expected mode matches.
    const auto mode = [](const QString& path) {
        struct stat info;
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0u;
    };

    ProgramRun program(dataDir.path());
    QByteArray errors;
    // Standard error arrives in pieces, so it is accumulated until the summary line appears.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            errors += program.process.readAllStandardError();
            return errors.contains("Made the history private:");
        },
        20000))
        << errors.constData();
    EXPECT_EQ(mode(dataDir.path()), 0700u);
    EXPECT_EQ(mode(database), 0600u);
    EXPECT_EQ(mode(picture), 0600u);
    // The program makes the lock file itself, so its mode is checked alongside the files that were
    // there before.
    EXPECT_EQ(mode(dataDir.path() + "/vellisent.lock"), 0600u) << "made owner-only";
    EXPECT_EQ(mode(database + "-wal"), 0600u);
    EXPECT_EQ(mode(foreign), 0666u) << "not the program's";
    // Takes the text from the start of the summary. Each expected item must appear on that line,
    // before the next newline.
    const QByteArray line = errors.mid(errors.indexOf("Made the history private:"));
    // Only the referenced picture counts as a payload file. notes.txt is left out of the count and
    // keeps 0666.
    for (const char* named :
        { "data folder 0777 -> 0700", "clips.sqlite 0666 -> 0600", "clips.sqlite-wal 0666 -> 0600",
            "clips.sqlite-shm 0666 -> 0600", "1 payload file(s) -> 0600" })
        EXPECT_TRUE(line.left(line.indexOf('\n')).contains(named)) << named << ": " << line.data();

    // The history is still the program's and others': capture goes on, the picture stays.
    EXPECT_EQ(program.process.state(), QProcess::Running);
    EXPECT_TRUE(QFileInfo::exists(picture));
    // A normal quit afterwards shows that the tightened folder did not stop the program from using
    // its own history.
    program.process.terminate();
    ASSERT_TRUE(program.process.waitForFinished(10000));
    EXPECT_EQ(program.process.exitCode(), 0);
}

// With no tray host (this X server has none) the hot key is the only way in: the program says
// which key that is, and when another program holds it, says so in plain words on stderr.
TEST(VellisentProgramTest, WithoutATraySaysWhichKeyIsTheWayInOrThatItIsTaken)
{
    // The expected notices assume there is no tray, so on a display that has one the test is
    // skipped.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "a system tray is running on this display";
    struct Case
    {
        const char* name;
        bool keyTaken;
        QByteArray expected;
    };
    // The free-key line is matched without a newline and the taken-key line with one, so only the
    // taken-key message must end its line.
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
            // Another X client grabs the key before the program starts. The expected message shows
            // that this grab collides with the default Super+Shift+V.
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
            // Besides the plain sentence, the program logs the raw status of the refused
            // registration.
            EXPECT_TRUE(errors.contains("RegisterEventHotKey failed with status 10"));
        } else {
            EXPECT_FALSE(errors.contains("already used"));
            // A grab tried after the program is up must fail. This proves the program actually
            // registered the key rather than only printing the notice.
            OtherClientGrab late("AB04", "super+shift");
            EXPECT_TRUE(late.answer().startsWith("failed")) << "the program holds the key";
        }
    }
}

class VellisentApplicationTest : public ::testing::Test
{
protected:
    // Each call builds an application over the fixture's temporary folder and in-memory stores.
    // These are fixture members, so they outlive the returned application within a test.
    std::unique_ptr<VellisentApplication> makeApplication()
    {
        VellisentApplication::Environment environment;
        environment.defaults = &defaults;
        environment.credentials = &credentials;
        environment.dataDirectory = dataDir.path();
        return std::make_unique<VellisentApplication>(environment);
    }

    // Lists the tray menu's entries in order, writing "-" for separators, so a whole menu can be
    // compared as one list.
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
    // Seeded before construction, because the test expects the setting to be in effect as soon as
    // the application is built.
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

    // Only this call creates the database, the payloads folder, the controllers, the hot key
    // registration and clipboard polling.
    app->applicationDidFinishLaunching();
    EXPECT_TRUE(QFile::exists(dataDir.path() + "/clips.sqlite"));
    EXPECT_TRUE(QFileInfo(dataDir.path() + "/payloads").isDir());
    ASSERT_NE(app->drawerController(), nullptr);
    ASSERT_NE(app->menuBarController(), nullptr);
    ASSERT_NE(app->hotkeyManager(), nullptr);
    ASSERT_NE(app->connectionValidator(), nullptr);
    EXPECT_FALSE(app->connectionValidator()->isTesting());
    // The drawer panel is made later from the event loop. It is absent right after the call and
    // appears while qWaitFor processes events.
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
    // Changing the setting updates the first menu title at once, with no further call from the
    // test.
    app->settings().setMonitoringPaused(false);
    EXPECT_EQ(menuTitles(*app->menuBarController()).first(), "Monitoring Active");

    // Only the toggle-drawer shortcut is registered; another client cannot take it now.
    EXPECT_EQ(app->hotkeyManager()->activeShortcuts().size(), 1u);
    // The grab tool is expected to fail, because the application's registration already holds this
    // combination.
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
    // Answered "locked", the legacy key from the settings file stays in use and stays in the file,
    // and the not-saved warning is set. Answered "found", the stored key is used and the legacy
    // entry is removed.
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
        // Constructing the application already asks the keyring. The gated store holds back its
        // answer until open is called.
        ASSERT_TRUE(QTest::qWaitFor([&] { return keyring.isWaiting(); }, 10000));

        app.applicationDidFinishLaunching();
        // Each note is added only if its condition holds, so a step that waited on the keyring
        // shows up as a missing or misplaced event.
        if (app.menuBarController() && !app.menuBarController()->menu()->isEmpty())
            keyring.note("tray menu built");
        if (app.hotkeyManager() && app.hotkeyManager()->isRegistered(AppAction::toggleDrawer))
            keyring.note("hot key registered");
        if (app.clipboardMonitor().isRunning())
            keyring.note("capture running");
        EXPECT_FALSE(app.settings().isApiKeyLoaded());

        // Releases the keyring's answer only after launch. The key is loaded asynchronously, hence
        // the wait.
        keyring.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.settings().isApiKeyLoaded(); }, 10000));
        keyring.note("key loaded");
        // The gated store records its own asking and answering in the same list as the test's
        // notes, so this comparison fixes the whole order.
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
    // Another client holds this grab before the change, so registering Super+Alt+K must fail.
    auto grab = startTool(kGrabKeyTool, { "AC08", "super+alt" }, &line);
    ASSERT_EQ(line, "ready");
    const AppShortcut taken { 40, AppShortcut::commandModifier | AppShortcut::optionModifier };
    // A failed save returns false, puts the default Super+Shift+V back, and reports both in the
    // monitor's banner.
    EXPECT_FALSE(app->saveShortcut(AppAction::toggleDrawer, taken));
    EXPECT_EQ(monitor.bannerMessage(),
        QStringLiteral("Could not register Super+Alt+K. Reverted to Super+Shift+V."));

    // Any banner goes with the next successful change.
    monitor.setBannerMessage(QStringLiteral("Failed to save clipboard item."));
    // Key 2 with Ctrl and Alt, a combination no helper started by this test holds.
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
    // Only an HTML format is offered. Capturing it writes one payload file, which makes two files
    // once the stray one is added.
    auto copy = startTool(kOwnerTool, { "--text", "text/html=<b>bold</b>" }, &line);
    ASSERT_EQ(line, "ready");
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.clips().size() == 1; }, 5000));
    // A payload-named file with no clip behind it, to show that clearing empties the whole folder,
    // not only the files the list refers to.
    QFile stray(app->payloadsDirectory() + "/" + ClipItem::newId() + ".png");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    ASSERT_EQ(QDir(app->payloadsDirectory()).entryList(QDir::Files).size(), 2);

    // The action is found by its visible text and triggered, as a click in the menu would.
    for (QAction* action : app->menuBarController()->menu()->actions()) {
        if (action->text() == "Clear History")
            action->trigger();
    }
    // Clearing counts as done only once the monitor's queued writes have drained.
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.pendingWrites() == 0; }, 10000));
    EXPECT_TRUE(monitor.clips().isEmpty());
    EXPECT_TRUE(QDir(app->payloadsDirectory()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(monitor.bannerMessage());

    // The content still on the clipboard is not taken in again by the polls that follow.
    for (int poll = 0; poll < 3; ++poll) {
        // Each poll waits for the previous clipboard read to finish, so all three polls actually
        // read the unchanged clipboard.
        ASSERT_TRUE(runUntil([&] { return !monitor.clipboardReadInFlight(); }, 30000));
        QCoreApplication::processEvents();
        monitor.pollNow();
    }
    ASSERT_TRUE(runUntil(
        [&] { return !monitor.clipboardReadInFlight() && monitor.pendingWrites() == 0; }, 30000));
    EXPECT_TRUE(monitor.clips().isEmpty());
    stop(*copy);
}

TEST_F(VellisentApplicationTest, TraySettingsAndTheDrawerGearOpenOneSettingsWindow)
{
    auto app = makeApplication();
    app->applicationDidFinishLaunching();
    ASSERT_NE(app->settingsWindowController(), nullptr);
    // The settings window is built on the first request, not at launch.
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
    // The gear in the drawer's header must reuse the view the tray opened and bring it to the
    // front again.
    EXPECT_EQ(app->settingsWindowController()->view(), window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

// Real keys and pointer through the X server (xdotool's XTest), as a user's would be.
void xdotool(const QStringList& arguments)
{
    // An ASSERT inside a void helper returns only from the helper; the calling test carries on.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0)
        << arguments.join(' ').toStdString();
}

void clickOnScreen(const QWidget* widget)
{
    // The widget's centre in screen coordinates, where xdotool moves the real pointer and clicks
    // button 1.
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    xdotool(
        { "mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1" });
}

// The pixels of a text field as the X server shows them that stand well apart from the field's
// own background (its right end, past the text): typed letters do, letters drawn in about the
// background's colour do not.
int standOutPixels(const QWidget* field)
{
    const QPoint origin = field->mapToGlobal(QPoint(0, 0));
    // Grabs the screen area where the field appears, so the count reflects what the X server shows
    // rather than the widget's own rendering.
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, origin.x(), origin.y(), field->width(), field->height())
                            .toImage();
    // Returns -1 when the screen cannot be grabbed, which fails the callers' check for more than
    // 60 pixels.
    if (shot.isNull())
        return -1;
    // The background is sampled 4 pixels in from the right edge at mid-height, past the text. A
    // pixel counts if its lightness differs from that by more than 90 on the 0 to 255 scale.
    const QColor background = shot.pixelColor(shot.width() - 4, shot.height() / 2);
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (std::abs(shot.pixelColor(x, y).lightness() - background.lightness()) > 90)
                ++count;
        }
    }
    return count;
}

// The colours of a theme that the other theme does not share: what a widget left behind by a
// theme switch would still show.
QSet<QRgb> coloursOnlyIn(AppVisualTheme theme, AppVisualTheme other)
{
    // Gathers the theme's text-like colours from its own palette and from the widget palette it
    // gives Qt.
    const auto colours = [](AppVisualTheme t) {
        const ThemePalette p = TechTheme::palette(t);
        QSet<QRgb> set;
        for (const QColor& c : { p.text, p.muted, p.accent, p.success, p.warning, p.onAccent })
            set.insert(c.rgb());
        const QPalette widgets = TechTheme::widgetPalette(t);
        for (auto role : { QPalette::Text, QPalette::WindowText, QPalette::ButtonText,
                 QPalette::PlaceholderText, QPalette::HighlightedText })
            set.insert(widgets.color(QPalette::Active, role).rgb());
        return set;
    };
    // Set difference: only colours the new theme never uses count as stale, so colours both themes
    // share cannot raise false alarms.
    return colours(theme).subtract(colours(other));
}

// Every shown widget whose text colours still come from `old`.
QStringList widgetsStillIn(AppVisualTheme old, AppVisualTheme now)
{
    const QSet<QRgb> stale = coloursOnlyIn(old, now);
    QStringList found;
    // Hidden widgets are skipped. Each shown widget is listed at most once, by class and object
    // name, at its first stale role.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (!widget->isVisible())
            continue;
        for (auto role : { QPalette::Text, QPalette::WindowText, QPalette::ButtonText }) {
            if (stale.contains(widget->palette().color(QPalette::Active, role).rgb())) {
                found << QString::fromLatin1(widget->metaObject()->className()) + ' '
                        + widget->objectName();
                break;
            }
        }
    }
    return found;
}

// The theme switched in the settings window reaches every window already built, the drawer's
// search field too, whose typed letters once kept the old theme's colour on the new background.
TEST_F(VellisentApplicationTest, ASwitchedThemeReachesEveryOpenWindowAtOnce)
{
    // Stored before construction, so the drawer, vocabulary and settings windows are all built in
    // glassNight.
    defaults.seed("visual_theme", QStringLiteral("glassNight"));
    auto app = makeApplication();
    app->applicationDidFinishLaunching();
    DrawerWindowController* drawer = app->drawerController();
    // Built in the night theme: the drawer (opened once, now hidden), the vocabulary window
    // and the settings window.
    xdotool({ "key", "super+shift+v" });
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->isShown(); }, 5000));
    xdotool({ "key", "super+shift+v" });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drawer->isShown(); }, 5000));
    app->openVocabulary();
    VocabularyView* vocabulary = app->vocabularyWindowController()->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(vocabulary));
    for (QAction* action : app->menuBarController()->menu()->actions()) {
        if (action->text() == "Settings")
            action->trigger();
    }
    SettingsView* settings = app->settingsWindowController()->view();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));

    // Two rounds, night to day and then back, so a window missed in either direction is caught.
    for (const auto& [from, to] :
        { std::pair { AppVisualTheme::glassNight, AppVisualTheme::glassDay },
            std::pair { AppVisualTheme::glassDay, AppVisualTheme::glassNight } }) {
        SCOPED_TRACE(rawValue(to).toStdString());
        // The settings window must be active for the real click to land on the picker button.
        settings->raise();
        settings->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
        clickOnScreen(settings->generalTab()->themePicker()->button(to));
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->settings().visualTheme() == to; }, 5000));

        xdotool({ "key", "super+shift+v" });
        ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->isShown(); }, 5000));
        QLineEdit* field = drawer->view()->searchBar()->field();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 5000));
        // Typed through the X server with 20 ms between keys, as a user would type.
        xdotool({ "type", "--delay", "20", "hello" });
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->text() == "hello"; }, 5000));
        // More than 60 contrasting pixels means the letters are visible against the new
        // background.
        EXPECT_TRUE(runUntil([&] { return standOutPixels(field) > 60; }, 30000))
            << "the typed letters show on the field";
        EXPECT_EQ(field->palette().color(QPalette::Text), TechTheme::palette(to).text);
        // No shown widget may keep a text colour that belongs only to the theme it left.
        EXPECT_EQ(widgetsStillIn(from, to), QStringList());

        xdotool({ "key", "Escape" });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !drawer->isShown(); }, 5000));
        // Text typed into the vocabulary window's search field, which was open all along.
        vocabulary->raise();
        vocabulary->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(vocabulary));
        clickOnScreen(vocabulary->searchField());
        ASSERT_TRUE(QTest::qWaitFor([&] { return vocabulary->searchField()->hasFocus(); }, 5000));
        // Clears the previous round's word before typing, so the field must then read exactly
        // "word".
        xdotool({ "key", "ctrl+a", "BackSpace" });
        xdotool({ "type", "--delay", "20", "word" });
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return vocabulary->searchField()->text() == "word"; }, 5000));
        EXPECT_TRUE(
            runUntil([&] { return standOutPixels(vocabulary->searchField()) > 60; }, 30000));
        EXPECT_EQ(widgetsStillIn(from, to), QStringList());
        // Clears the search text held by the clipboard monitor before the next round, in which the
        // drawer field is expected to read exactly "hello".
        app->clipboardMonitor().setSearchText(QString());
    }
}

} // namespace
