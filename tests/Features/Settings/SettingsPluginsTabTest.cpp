/*
 * Tests the plugins page of the settings window: the list of pipeline stages, the plugin library
 * switches, installing a package through the folder chooser, and that clicks leave the page scroll
 * and the row widgets where they were. Each test opens the window through SettingsTestFixture,
 * selects the plugins tab and reaches its controls by object name, such as "Stage_<id>",
 * "MoveDown_<id>" or "PluginSwitch_<plugin id>". A chooser is modal and blocks the press that
 * opens it, so a timer that answers it is always armed before the button is pressed. The pointer
 * and keyboard steps drive the real X server through xdotool.
 */
#include "Features/Settings/SettingsPluginsTab.h"

#include "Features/Settings/SettingsSwitch.h"
#include "Features/Settings/SettingsTabSwitcher.h"
#include "Features/Settings/SettingsTestFixture.h"
#include "Models/BuiltInClipPlugin.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/RunUntil.h"
#include "Utils/KeyboardFocusRing.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Plugin ids of the four built-in plugins given stages below; the rewrite plugin is only ever
// switched on, never given a stage.
const QString ocr = builtInPluginID(BuiltInClipPlugin::imageOCR);
const QString translate = builtInPluginID(BuiltInClipPlugin::translateText);
const QString summarize = builtInPluginID(BuiltInClipPlugin::summarizeText);
const QString vocabulary = builtInPluginID(BuiltInClipPlugin::addToVocabulary);

// Builds a text stage with a "continue" failure policy, off unless asked; these two fields let the
// switch case check later that turning a stage on keeps its other fields.
ClipPipelineStageConfiguration stage(
    const QString& id, const QString& plugin, qint64 order, bool enabled = false)
{
    ClipPipelineStageConfiguration s;
    s.id = id;
    s.pluginID = plugin;
    s.order = order;
    s.enabled = enabled;
    s.contentTypes = { QStringLiteral("text") };
    s.failurePolicy = QStringLiteral("continue");
    return s;
}

class SettingsPluginsTabTest : public ::testing::Test
{
public:
    // Waits for the window to be shown so widgets have geometry, then switches to the plugins tab
    // before any test reads it.
    void SetUp() override
    {
        view = f.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        view->selectTab(SettingsTab::plugins);
        tab = view->pluginsTab();
    }

    // Stage rows as shown: "TITLE TAG" in order.
    QStringList shownStages() const
    {
        QStringList rows;
        // Follows the order visibleStages gives; a row or tag that cannot be found yields "?", so
        // the mismatch shows in the compared string rather than as a null dereference. A row reads
        // as its accessible name upper-cased plus its tag, e.g. "IMAGE OCR AUTO".
        for (const auto& s : tab->visibleStages()) {
            const auto* tag = tab->findChild<SettingsText*>(QStringLiteral("StageTag_") + s.id);
            const auto* row = tab->findChild<QWidget*>(QStringLiteral("Stage_") + s.id);
            rows << (row && tag ? row->accessibleName().toUpper() + " " + tag->text() : "?");
        }
        return rows;
    }

    // Reads the orders back from the settings store rather than the widgets, so a case can check
    // how a move renumbered the records.
    QMap<QString, qint64> storedOrders() const
    {
        QMap<QString, qint64> orders;
        for (const auto& s : f.settings->postCapturePipelineStages()) {
            orders[s.id] = s.order;
        }
        return orders;
    }

    void press(const QString& name)
    {
        // Handles pending events first so a rebuild the previous step set off has run, and the
        // button found is the current one.
        QCoreApplication::processEvents();
        auto* button = tab->findChild<QAbstractButton*>(name);
        // A missing control fails the test with the name that was asked for.
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
    }

    InMemoryCredentialStore credentials;
    // The fixture keeps a reference to the credential store, which is why credentials is declared,
    // and so constructed, before it.
    SettingsTestFixture f { credentials };
    SettingsView* view = nullptr;
    SettingsPluginsTab* tab = nullptr;
};

TEST_F(SettingsPluginsTabTest, StageListEdgeCases)
{
    // All five built-in plugins on; cases take single plugins out of this set.
    const QSet<QString> all { ocr, translate, summarize, vocabulary,
        builtInPluginID(BuiltInClipPlugin::rewriteText) };
    // Four stages at orders 10 to 40, only the first one on.
    const QList<ClipPipelineStageConfiguration> four { stage("A", ocr, 10, true),
        stage("B", translate, 20), stage("C", summarize, 30), stage("D", vocabulary, 40) };
    struct Case
    {
        const char* what;
        QList<ClipPipelineStageConfiguration> stages;
        QSet<QString> enabled;
        std::function<void(SettingsPluginsTabTest&)> act;
        QStringList shown;
        QMap<QString, qint64> orders; // empty: not checked
    };
    // All cases run on the same open tab, one after another: each replaces the enabled set and the
    // stages, then acts. In the hidden-stage move, A at 10 and the hidden B at 15 swap, and the
    // records are renumbered by position in steps of ten: B 10, A 20, C 30, and D 45 becomes 40.
    const std::vector<Case> cases {
        { "every plugin off leaves only the hint", four, {}, [](auto&) {}, {}, {} },
        { "a plugin switched off hides its stage, unchanged", four, all,
            [](SettingsPluginsTabTest& t) { t.press("PluginSwitch_" + translate); },
            { "IMAGE OCR AUTO", "SUMMARIZE TEXT OFF", "ADD TO VOCABULARY OFF" },
            { { "A", 10 }, { "B", 20 }, { "C", 30 }, { "D", 40 } } },
        { "switched on again it comes back in its place", four, all - QSet<QString> { translate },
            [](SettingsPluginsTabTest& t) { t.press("PluginSwitch_" + translate); },
            { "IMAGE OCR AUTO", "TRANSLATE TEXT OFF", "SUMMARIZE TEXT OFF",
                "ADD TO VOCABULARY OFF" },
            {} },
        { "move down onto a hidden stage swaps with it and renumbers",
            { stage("A", ocr, 10), stage("B", translate, 15), stage("C", summarize, 30),
                stage("D", vocabulary, 45) },
            all - QSet<QString> { translate },
            [](SettingsPluginsTabTest& t) { t.press("MoveDown_A"); },
            { "IMAGE OCR OFF", "SUMMARIZE TEXT OFF", "ADD TO VOCABULARY OFF" },
            { { "A", 20 }, { "B", 10 }, { "C", 30 }, { "D", 40 } } },
        { "move up on the first stage changes nothing", four, all,
            [](SettingsPluginsTabTest& t) { t.press("MoveUp_A"); },
            { "IMAGE OCR AUTO", "TRANSLATE TEXT OFF", "SUMMARIZE TEXT OFF",
                "ADD TO VOCABULARY OFF" },
            { { "A", 10 }, { "B", 20 }, { "C", 30 }, { "D", 40 } } },
        { "move down on the last stage changes nothing", four, all,
            [](SettingsPluginsTabTest& t) { t.press("MoveDown_D"); }, {},
            { { "A", 10 }, { "B", 20 }, { "C", 30 }, { "D", 40 } } },
        { "equal orders show by ascending id",
            { stage("Z", summarize, 10), stage("M", translate, 10) }, all, [](auto&) {},
            { "TRANSLATE TEXT OFF", "SUMMARIZE TEXT OFF" }, {} },
        { "an unknown plugin id shows upper-cased", { stage("U", "org.example.gone", 10) },
            { "org.example.gone" }, [](auto&) {}, { "ORG.EXAMPLE.GONE OFF" }, {} },
        { "a stage switched on is tagged AUTO and keeps its other fields", four, all,
            [](SettingsPluginsTabTest& t) { t.press("StageSwitch_C"); },
            { "IMAGE OCR AUTO", "TRANSLATE TEXT OFF", "SUMMARIZE TEXT AUTO",
                "ADD TO VOCABULARY OFF" },
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.settings->setEnabledPluginIDs(c.enabled);
        f.settings->setPostCapturePipelineStages(c.stages);
        c.act(*this);
        // Shown rows are compared when a case lists some, or when every plugin is off and nothing
        // may show; the last-stage case lists none and checks only the orders.
        if (!c.shown.isEmpty() || c.enabled.isEmpty()) {
            EXPECT_EQ(shownStages().join(" | "), c.shown.join(" | "));
        }
        // The hint line is visible exactly when no stage is visible.
        EXPECT_EQ(tab->emptyStagesLine()->isVisible(), tab->visibleStages().isEmpty());
        if (!c.orders.isEmpty()) {
            EXPECT_EQ(storedOrders(), c.orders);
        }
    }
    // The stage switch replaced the stored record field by field.
    const auto stored = f.settings->postCapturePipelineStages();
    EXPECT_EQ(stored[2].contentTypes.join(","), QStringLiteral("text"));
    EXPECT_EQ(stored[2].failurePolicy, QStringLiteral("continue"));

    // Reset: the four default stages, only recognition taking the legacy switch.
    f.settings->setEnabledPluginIDs(all);
    f.settings->setAutoOCRImagesEnabled(true);
    press(QStringLiteral("ResetStagesButton"));
    EXPECT_EQ(shownStages().join(" | "),
        "IMAGE OCR AUTO | TRANSLATE TEXT OFF | SUMMARIZE TEXT OFF | ADD TO VOCABULARY OFF");

    // A plugin switched off dims its library row.
    press("PluginSwitch_" + translate);
    // Switching translation off in the library leaves its row at 0.58 opacity and its tag in the
    // palette's muted colour.
    auto* row = tab->findChild<QWidget*>("Plugin_" + translate);
    ASSERT_NE(row, nullptr);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.58);
    EXPECT_EQ(tab->findChild<SettingsText*>("PluginTag_" + translate)->colour(),
        TechTheme::activePalette().muted);
}

// Files under a folder with their bytes, leaving one sub-folder out.
QMap<QString, QByteArray> snapshot(const QString& folder, const QString& except)
{
    QMap<QString, QByteArray> files;
    // Hidden files are included; any path beginning with except, the plugins folder in use, is
    // skipped.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.startsWith(except)) {
            continue;
        }
        QFile file(path);
        // A file that cannot be opened is recorded as "?", so it still counts in the comparison.
        files[path] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?");
    }
    return files;
}

// Writes a package folder: a plugin.json manifest whose WASM entrypoint is module and, unless
// writeModule is false, a module file of eight fixed bytes under that name. Without the module the
// manifest names a file that does not exist. Returns the folder so a call can be passed straight
// to the chooser.
QString writePackage(const QString& folder, const QString& id, const QString& name,
    const QString& module, bool writeModule = true)
{
    QDir().mkpath(folder);
    ClipPluginManifest manifest;
    manifest.id = id;
    manifest.name = name;
    manifest.version = QStringLiteral("0.3.1");
    manifest.description = QStringLiteral("Counts the words of a copied text.");
    manifest.entrypoint = ClipPluginEntrypoint::wasm(module);
    QFile json(folder + QStringLiteral("/plugin.json"));
    EXPECT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(manifest.toJsonBytes());
    if (writeModule) {
        QFile wasm(folder + QLatin1Char('/') + module);
        EXPECT_TRUE(wasm.open(QIODevice::WriteOnly));
        wasm.write("\0asm\1\0\0\0", 8);
    }
    return folder;
}

// Answers the next folder chooser with a path, as a user typing it and pressing Choose.
void chooseInNextDialog(const QString& path)
{
    // The lambda holds its own shared pointer, so each 50 ms retry re-arms the same function until
    // a modal file dialog is up.
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [path, attempt] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(50, *attempt);
            return;
        }
        // A folder chooser with its folder open and nothing typed chooses that folder; naming
        // the folder in its parent instead depends on the background listing of the parent.
        dialog->setDirectory(path);
        QMetaObject::invokeMethod(dialog, "accept");
    };
    QTimer::singleShot(50, *attempt);
}

TEST_F(SettingsPluginsTabTest, InstallingThroughTheChooserListsThePackage)
{
    // Package under the fixture's folder, away from the plugins folder the install writes to.
    const QString package = writePackage(f.dir.filePath(QStringLiteral("downloads/word-count")),
        QStringLiteral("org.example.wordcount"), QStringLiteral("Word Count"),
        QStringLiteral("main.wasm"));
    chooseInNextDialog(package);
    // Returns only after the timer has answered the chooser and the install has run.
    press(QStringLiteral("InstallPluginButton"));

    EXPECT_EQ(tab->installStatusLine()->text(),
        QStringLiteral("Installed Word Count. External execution is not enabled yet."));
    EXPECT_TRUE(tab->installStatusLine()->isVisible());
    EXPECT_EQ(tab->installStatusLine()->colour(), TechTheme::activePalette().success);
    const QList<ClipPluginManifest> library = tab->library();
    // Five built-in plugins plus the installed one, which comes last.
    ASSERT_EQ(library.size(), 6);
    EXPECT_EQ(library.last().id, QStringLiteral("org.example.wordcount"));
    auto* tag = tab->findChild<SettingsText*>(QStringLiteral("PluginTag_org.example.wordcount"));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->text(), QStringLiteral("WASM"));

    // Its switch only changes the enabled list.
    const auto stagesBefore = f.settings->postCapturePipelineStages();
    // Turning the installed plugin on adds it to the enabled list and leaves the stored stages
    // exactly as before.
    press(QStringLiteral("PluginSwitch_org.example.wordcount"));
    EXPECT_TRUE(f.settings->enabledPluginIDs().contains(QStringLiteral("org.example.wordcount")));
    EXPECT_EQ(f.settings->postCapturePipelineStages(), stagesBefore);

    // A plugin whose name says "failed" installed fine, and is shown so.
    chooseInNextDialog(writePackage(f.dir.filePath(QStringLiteral("downloads/other")),
        QStringLiteral("org.example.failed"), QStringLiteral("Tests failed"),
        QStringLiteral("m.wasm")));
    press(QStringLiteral("InstallPluginButton"));
    EXPECT_EQ(tab->installStatusLine()->colour(), TechTheme::activePalette().success);
}

TEST_F(SettingsPluginsTabTest, AHostilePackageShowsTheFailureAndChangesNothingOutsidePlugins)
{
    // The package declares its module as "../../outside.wasm", two folders above the package, and
    // no module is written.
    const QString plugins = f.installStore.pluginsDirectory();
    writePackage(f.dir.filePath(QStringLiteral("downloads/climb")),
        QStringLiteral("org.example.climb"), QStringLiteral("Climb"),
        QStringLiteral("../../outside.wasm"), false);
    // Settings the window wrote on opening land in the background; let them land first so
    // only the install can change the folder.
    f.defaults->flush();
    // Everything in the fixture folder except the plugins folder, with contents, to compare after
    // the install.
    const auto before = snapshot(f.dir.path(), plugins);
    const auto enabledBefore = f.settings->enabledPluginIDs();

    chooseInNextDialog(f.dir.filePath(QStringLiteral("downloads/climb")));
    press(QStringLiteral("InstallPluginButton"));

    EXPECT_EQ(tab->installStatusLine()->text(),
        QStringLiteral("Plugin install failed: The declared WASM entrypoint was not found."));
    EXPECT_EQ(tab->installStatusLine()->colour(), TechTheme::activePalette().warning);
    // Flushed again so any settings write the failed install made would appear in the second
    // snapshot.
    f.defaults->flush();
    EXPECT_EQ(snapshot(f.dir.path(), plugins), before);
    EXPECT_EQ(f.settings->enabledPluginIDs(), enabledBefore);
    EXPECT_EQ(tab->library().size(), 5);
    // The install leaves the plugins folder empty, hidden files included.
    EXPECT_TRUE(
        QDir(plugins).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());

    // Cancelling the chooser keeps the line.
    auto cancel = std::make_shared<std::function<void()>>();
    *cancel = [cancel] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        } else {
            QTimer::singleShot(50, *cancel);
        }
    };
    QTimer::singleShot(50, *cancel);
    press(QStringLiteral("InstallPluginButton"));
    // After the cancel, the failure message from the previous install is still shown.
    EXPECT_TRUE(
        tab->installStatusLine()->text().startsWith(QStringLiteral("Plugin install failed: ")));
}

// Counts the button releases a widget is given: the sign that a click reached it.
struct ReleaseCounter : QObject
{
    // Returns false from the filter, so the widget still receives every event it counts.
    explicit ReleaseCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::MouseButtonRelease ? 1 : 0;
        return false;
    }
    int count = 0;
};

// A click of the real pointer (XTest) in the middle of a control.
void pointerClick(QWidget* control)
{
    // Moves to the control's centre in screen coordinates; --sync makes xdotool wait for the
    // pointer to arrive before clicking, and a non-zero exit fails the test.
    const QPoint at = control->mapToGlobal(control->rect().center());
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                  { QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                      QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1") }),
        0);
}

TEST_F(SettingsPluginsTabTest, SwitchingAndMovingAStageKeepsThePageAndTheRowInPlace)
{
    // Every built-in plugin on and four stages, all off, so each stage row shows.
    f.settings->setEnabledPluginIDs(
        { ocr, translate, summarize, vocabulary, builtInPluginID(BuiltInClipPlugin::rewriteText) });
    f.settings->setPostCapturePipelineStages({ stage("A", ocr, 10), stage("B", translate, 20),
        stage("C", summarize, 30), stage("D", vocabulary, 40) });
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    QScrollBar* page = view->scrollArea()->verticalScrollBar();
    // Waits until the page is taller than the view, since keeping the scroll in place proves
    // nothing otherwise.
    ASSERT_TRUE(runUntil([&] { return page->maximum() > 0; }, 5000));
    const auto row = [&](const QString& id) {
        return tab->findChild<QWidget*>(QStringLiteral("Stage_") + id);
    };
    // Rows made, the page settled after its spring and laid out before anything is measured.
    ASSERT_TRUE(runUntil(
        [&] { return row("D") && view->pageOffset() == 0 && !view->tabSwitcher()->isMoving(); },
        5000));
    ASSERT_TRUE(handlePostedEvents());
    const auto top = [&](const QString& id) { return row(id)->mapToGlobal(QPoint(0, 0)).y(); };
    const auto bottom
        = [&](const QString& id) { return row(id)->mapToGlobal(QPoint(0, row(id)->height())).y(); };
    // The page scrolled part way, the stage rows in the middle of the view.
    page->setValue(std::min(page->maximum(), row("B")->mapTo(tab, QPoint(0, 0)).y() - 30));
    ASSERT_TRUE(handlePostedEvents());
    const int scrolled = page->value();
    ASSERT_GT(scrolled, 0);

    struct Step
    {
        const char* what;
        QString control;
        std::function<bool()> done;
        std::function<void()> check;
    };
    // Set before each step and read by that step's check after the click.
    int oldTopOfB = 0;
    int oldTopOfC = 0;
    int oldBottomOfD = 0;
    QWidget* stageRowC = row("C");
    // Switching C on keeps its row where it was; moving it up puts its top where B's top was; two
    // moves down put its bottom where D's bottom was, D then being above it. done waits for the
    // store or the shown order to change, e.g. SUMMARIZE at index 1 after the move up.
    const std::vector<Step> steps {
        { "switch C on", "StageSwitch_C",
            [&] { return f.settings->postCapturePipelineStages().at(2).enabled; },
            [&] { EXPECT_EQ(top("C"), oldTopOfC); } },
        { "move C up", "MoveUp_C", [&] { return shownStages().at(1).startsWith("SUMMARIZE"); },
            [&] { EXPECT_EQ(top("C"), oldTopOfB); } },
        { "move C down twice: once", "MoveDown_C",
            [&] { return shownStages().at(2).startsWith("SUMMARIZE"); }, [] {} },
        { "and again, past D", "MoveDown_C",
            [&] { return shownStages().at(3).startsWith("SUMMARIZE"); },
            [&] { EXPECT_EQ(bottom("C"), oldBottomOfD); } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Measured afresh before every step, so each check compares with the layout just before
        // its own click.
        oldTopOfB = top("B");
        oldTopOfC = top("C");
        oldBottomOfD = bottom("D");
        auto* control = tab->findChild<QWidget*>(step.control);
        ASSERT_NE(control, nullptr);
        const QPoint controlBefore = control->mapToGlobal(QPoint(0, 0));
        pointerClick(control);
        ASSERT_TRUE(runUntil(step.done, 5000));
        // Whatever the layout does after the click has happened.
        ASSERT_TRUE(handlePostedEvents());
        // The scroll position never moves, whichever step ran.
        EXPECT_EQ(page->value(), scrolled);
        // The row kept its widgets: the same control has the focus, none was made anew.
        EXPECT_EQ(tab->findChild<QWidget*>(step.control), control);
        EXPECT_TRUE(control->hasFocus());
        EXPECT_FALSE(KeyboardFocusRing::shows(control)) << "a click shows no focus ring";
        EXPECT_EQ(row("C"), stageRowC);
        // Only the switch stays at the same screen point; a move carries its control with the row.
        if (QString(step.what).startsWith("switch")) {
            EXPECT_EQ(control->mapToGlobal(QPoint(0, 0)), controlBefore);
        }
        step.check();
    }

    // A library switch further down: the page and the row stay as well.
    const QString rewrite = builtInPluginID(BuiltInClipPlugin::rewriteText);
    auto* library = tab->findChild<QWidget*>("PluginSwitch_" + rewrite);
    ASSERT_NE(library, nullptr);
    // Brings the library switch into view with a 40 pixel margin; the scroll value after that is
    // the one it must keep.
    view->scrollArea()->ensureWidgetVisible(library, 0, 40);
    ASSERT_TRUE(handlePostedEvents());
    const int libraryScrolled = page->value();
    const QPoint libraryBefore = library->mapToGlobal(QPoint(0, 0));
    pointerClick(library);
    ASSERT_TRUE(runUntil([&] { return !f.settings->enabledPluginIDs().contains(rewrite); }, 5000));
    ASSERT_TRUE(handlePostedEvents());
    EXPECT_EQ(page->value(), libraryScrolled);
    EXPECT_EQ(library->mapToGlobal(QPoint(0, 0)), libraryBefore);
    EXPECT_TRUE(library->hasFocus());

    // The keyboard's way in shows where the focus went, and a click takes the ring away again.
    auto* moveDown = tab->findChild<QWidget*>(QStringLiteral("MoveDown_C"));
    auto* moveUp = tab->findChild<QWidget*>(QStringLiteral("MoveUp_C"));
    // A click on MoveUp gives it focus without a ring; Tab then moves the focus to MoveDown and
    // shows the ring there.
    view->scrollArea()->ensureWidgetVisible(moveUp, 0, 40);
    pointerClick(moveUp);
    ASSERT_TRUE(runUntil([&] { return moveUp->hasFocus(); }, 5000));
    EXPECT_FALSE(KeyboardFocusRing::shows(moveUp));
    ASSERT_EQ(QProcess::execute(
                  QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Tab") }),
        0);
    ASSERT_TRUE(runUntil([&] { return moveDown->hasFocus(); }, 5000));
    EXPECT_TRUE(KeyboardFocusRing::shows(moveDown));
    // MoveDown already has focus, so the counted release is what shows the pointer click arrived
    // before the ring is checked.
    ReleaseCounter releases(moveDown);
    pointerClick(moveDown);
    ASSERT_TRUE(runUntil([&] { return releases.count > 0; }, 5000)) << "the click never came";
    EXPECT_TRUE(moveDown->hasFocus());
    EXPECT_FALSE(KeyboardFocusRing::shows(moveDown));
}

TEST_F(SettingsPluginsTabTest, ThePackageChooserTakesAPlainFileAndTheInstallRefusesIt)
{
    // A single plain file, not a package folder.
    const QString file = f.dir.filePath(QStringLiteral("downloads/word-count.wasm"));
    QDir().mkpath(QFileInfo(file).path());
    {
        QFile plain(file);
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.write("\0asm\1\0\0\0", 8);
    }
    // Starts true, so a chooser that never opens fails the check.
    bool filtered = true;
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [&, attempt] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(50, *attempt);
            return;
        }
        // Files are listed and choosable: no folders-only mode, no type filter to get past.
        filtered = dialog->fileMode() == QFileDialog::Directory
            || dialog->testOption(QFileDialog::ShowDirsOnly)
            || !(dialog->nameFilters().isEmpty()
                || dialog->nameFilters() == QStringList { QStringLiteral("All Files (*)") });
        dialog->setDirectory(QFileInfo(file).path());
        // Selects the file by name in its folder, then accepts as the Choose button would.
        dialog->selectFile(QFileInfo(file).fileName());
        QMetaObject::invokeMethod(dialog, "accept");
    };
    QTimer::singleShot(50, *attempt);
    press(QStringLiteral("InstallPluginButton"));

    EXPECT_FALSE(filtered);
    // The chooser accepts the file, and the install then refuses it for not being an unpacked
    // package folder.
    EXPECT_EQ(tab->installStatusLine()->text(),
        QStringLiteral("Plugin install failed: Choose an unpacked .brevantaplugin folder."));
    EXPECT_EQ(tab->installStatusLine()->colour(), TechTheme::activePalette().warning);
    EXPECT_TRUE(tab->installStatusLine()->isVisible());
}

TEST_F(SettingsPluginsTabTest, TheVocabularyButtonOpensTheVocabulary)
{
    // The button only raises the fixture's vocabulary request count, once per press.
    press(QStringLiteral("OpenVocabularyButton"));
    EXPECT_EQ(f.vocabularyRequests, 1);
}

} // namespace
