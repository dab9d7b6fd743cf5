#include "Features/Drawer/DrawerPanel.h"
#include "Features/Drawer/DrawerWindowController.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Support/RunUntil.h"
#include "Support/WindowManagerCaughtUp.h"
#include "Support/X11DrawerLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Auto paste into the programs people paste into, each one real: terminals, whose Ctrl+V is no
// paste (xterm inserts the next key literally, qterminal ignores it), and the GTK and Qt
// editors. The drawer opens over the program, Return chooses the clip, and what arrives is read
// back from the program itself: a terminal running `cat` into a file, an editor saving its
// document.

namespace {

QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs a desktop tool to its end while the event loop goes on; its output.
QString runTool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(arguments.first(), arguments.mid(1));
    EXPECT_TRUE(tool.waitForStarted(5000));
    EXPECT_TRUE(runUntil([&] { return tool.state() == QProcess::NotRunning; }, 10000));
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

class DrawerAutoPasteProgramsTest : public ::testing::Test, protected X11DrawerLibrary
{
protected:
    void SetUp() override
    {
        defaults.seed(QStringLiteral("auto_paste_enabled"), true);
        makeSettings();
        open();
        controller = makeDrawer([this](const ClipItem& clip) {
            monitor->paste(clip);
            ++pastes;
        });
    }
    void TearDown() override
    {
        controller.reset();
        monitor.reset();
    }

    // The clip the drawer lists first.
    void seedClip(const QString& text)
    {
        ClipItem clip;
        clip.id = ClipItem::newId();
        clip.createdAt = ClipItem::now();
        clip.type = ClipType::text;
        clip.plainText = text;
        clip.contentHash = ClipboardParser::hash(text.toUtf8());
        ASSERT_TRUE(monitor->repository().insert(clip).ok());
        monitor->refresh();
    }

    // The window class of the active window, once the window manager names one.
    QString activeClass() const
    {
        const std::optional<quint32> window = activeWindow.activeWindowId();
        return window ? activeWindow.applicationOfWindow(*window).name.value_or(QString())
                      : QString();
    }

    QTemporaryDir files;
    std::unique_ptr<DrawerWindowController> controller;
    int pastes = 0;
};

} // namespace

TEST_F(DrawerAutoPasteProgramsTest, AClipChosenInTheDrawerArrivesInTerminalsAndEditors)
{
    const QString script = files.filePath(QStringLiteral("cat-into-file.sh"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Without canonical mode cat gets the paste at once, not at the next line feed.
        file.write("#!/bin/sh\nstty -icanon -echo\nexec cat > \"$1\"\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    struct Program
    {
        const char* name;
        // As the window manager reports the window's class.
        QString windowClass;
        QStringList command; // "OUT" stands for the file that receives the paste
        // An editor holds the paste until its document is saved; a terminal's cat writes it.
        bool editor;
    };
    const Program programs[] = {
        { "xterm, with its selection set to the clipboard", QStringLiteral("XTerm"),
            { "xterm", "-xrm", "XTerm*selectToClipboard: true", "-e", script, "OUT" }, false },
        { "qterminal", QStringLiteral("qterminal"), { "qterminal", "-e", script + " OUT" }, false },
        { "mousepad", QStringLiteral("Mousepad"), { "mousepad", "OUT" }, true },
        { "kwrite", QStringLiteral("kwrite"), { "kwrite", "OUT" }, true },
    };

    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        ASSERT_FALSE(QStandardPaths::findExecutable(program.command.first()).isEmpty())
            << program.command.first().toStdString() << " is needed (scripts/install-deps.sh)";
        const QString out = files.filePath(QString::fromUtf8(program.name).section(u',', 0, 0));
        QFile::remove(out);
        if (program.editor) {
            QFile created(out);
            ASSERT_TRUE(created.open(QIODevice::WriteOnly));
        }
        QStringList command = program.command;
        command.replaceInStrings(QStringLiteral("OUT"), out);

        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(command.first(), command.mid(1));
        ASSERT_TRUE(process.waitForStarted(10000));
        ASSERT_TRUE(runUntil(
            [&] { return activeClass().compare(program.windowClass, Qt::CaseInsensitive) == 0; },
            30000))
            << "the program's window is active, not " << qPrintable(activeClass());
        if (program.editor) {
            // The document is loaded once the title names it: before then the editor may still
            // take the keyboard back from a window opened over it.
            const QString name = QFileInfo(out).fileName();
            ASSERT_TRUE(runUntil(
                [&] {
                    return runTool({ "xdotool", "getactivewindow", "getwindowname" })
                        .contains(name);
                },
                30000));
        } else {
            // The shell has set the terminal up once cat's file exists.
            ASSERT_TRUE(runUntil([&] { return QFile::exists(out); }, 30000));
        }

        const QString text = QStringLiteral("pasted into %1 from the drawer").arg(program.name);
        seedClip(text);
        const int before = pastes;
        // What the program asked of the window manager as it came up (its window activated,
        // raised) is done before the drawer opens: handled late on a busy machine, it would take
        // the keyboard back from the panel, and Return would go to the program.
        ASSERT_TRUE(windowManagerCaughtUp()) << "the window manager does not answer";
        controller->open();
        const auto panelHasTheKeyboard = [&] {
            return controller->panel() && controller->panel()->isVisible()
                && windowManager.focusedWindow()
                == static_cast<quint32>(controller->panel()->winId());
        };
        ASSERT_TRUE(runUntil(panelHasTheKeyboard, 10000));
        ASSERT_TRUE(windowManagerCaughtUp()) << "the window manager does not answer";
        ASSERT_TRUE(panelHasTheKeyboard())
            << "the keyboard went back to " << qPrintable(activeClass());
        runTool({ "xdotool", "key", "Return" });
        ASSERT_TRUE(runUntil([&] { return pastes > before; }, 10000));

        if (program.editor) {
            // Ctrl+S goes after the paste keystroke, but the editor fetches the clipboard's text
            // asynchronously: save again until the document holds it.
            bool saved = false;
            for (int attempt = 0; attempt < 10 && !saved; ++attempt) {
                runTool({ "xdotool", "key", "ctrl+s" });
                saved = runUntil([&] { return fileText(out).contains(text); }, 2000);
            }
            EXPECT_TRUE(saved) << qPrintable(fileText(out));
        } else {
            EXPECT_TRUE(runUntil([&] { return fileText(out).contains(text); }, 15000))
                << qPrintable(fileText(out));
        }
        // Nothing but the clip: no literal control character, no second paste.
        const QString arrived = fileText(out);
        EXPECT_EQ(arrived.trimmed().toStdString(), text.toStdString());

        process.kill();
        ASSERT_TRUE(runUntil([&] { return process.state() == QProcess::NotRunning; }, 10000));
        ASSERT_TRUE(runUntil([&] { return activeClass() != program.windowClass; }, 10000));
    }
}
