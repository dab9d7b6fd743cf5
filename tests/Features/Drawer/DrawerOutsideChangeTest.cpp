/*
 * Checks that an open drawer follows changes another process makes to the history database, and
 * that Return then pastes the clip that is newest after the change. The fixture builds a real
 * drawer on the X server, starts the monitor and records the text of every clip pasted. Clips are
 * seeded straight into the repository with chosen creation times; a python3 script then deletes
 * rows through its own connection. The test compares the monitor's list (listedTexts) with what it
 * waits for, and the repository's rows (storedTexts) with what should remain after the paste.
 */
#include "Features/Drawer/DrawerPanel.h"
#include "Features/Drawer/DrawerWindowController.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Support/RunUntil.h"
#include "Support/X11DrawerLibrary.h"

#include <QProcess>

#include <gtest/gtest.h>

// Another program changes the history while the drawer is open (python3's sqlite3 module, a
// connection of its own): the drawer shows the history as it now is, and Return pastes what is
// really there.

namespace {

class DrawerOutsideChangeTest : public ::testing::Test, protected X11DrawerLibrary
{
protected:
    void SetUp() override
    {
        makeSettings();
        open();
        // The paste callback pastes through the monitor and records the clip's text, so the test
        // compares texts rather than ids; a clip with no text is recorded as an empty string.
        controller = makeDrawer([this](const ClipItem& clip) {
            monitor->paste(clip);
            pasted << clip.plainText.value_or(QString());
        });
        monitor->start();
    }
    void TearDown() override
    {
        controller.reset();
        monitor.reset();
    }

    // createdAt orders the list: the clip with the highest value is listed first, as the expected
    // order newest, third, second, oldest shows for 4000 down to 1000.
    void seedClip(const QString& text, double createdAt)
    {
        ClipItem clip;
        clip.id = ClipItem::newId();
        clip.createdAt = createdAt;
        clip.type = ClipType::text;
        clip.plainText = text;
        clip.contentHash = ClipboardParser::hash(text.toUtf8());
        // An ASSERT in a void helper returns only from the helper, so a failed insert marks the
        // test failed but the test goes on.
        ASSERT_TRUE(monitor->repository().insert(clip).ok());
    }

    // Runs python3 with `script` (the database's path as its argument) to its end.
    void python(const QString& script)
    {
        QProcess process;
        process.start(QStringLiteral("python3"), { "-c", script, databasePath() });
        ASSERT_TRUE(process.waitForStarted(5000));
        ASSERT_TRUE(runUntil([&] { return process.state() == QProcess::NotRunning; }, 20000));
        // The exit code is read only once the process has ended; on failure its standard error is
        // printed with the message.
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    }

    QStringList listedTexts() const
    {
        QStringList texts;
        for (const ClipItem& clip : monitor->clips())
            texts << clip.plainText.value_or(QString());
        return texts;
    }

    // Reads the rows from the repository itself rather than the monitor's list, so it shows what
    // the database holds, up to 100 clips of every type.
    QStringList storedTexts() const
    {
        QStringList texts;
        for (const ClipItem& clip :
            monitor->repository().fetch(QString(), ClipFilter::all, 100).value())
            texts << clip.plainText.value_or(QString());
        return texts;
    }

    std::unique_ptr<DrawerWindowController> controller;
    QStringList pasted;
};

} // namespace

TEST_F(DrawerOutsideChangeTest, AfterAnOutsideDeleteOfTheNewestReturnPastesTheClipNowNewest)
{
    seedClip(QStringLiteral("oldest"), 1000);
    seedClip(QStringLiteral("second"), 2000);
    seedClip(QStringLiteral("third"), 3000);
    seedClip(QStringLiteral("newest"), 4000);
    // Refreshed so the monitor lists the seeded clips before the drawer opens.
    monitor->refresh();

    controller->open();
    ASSERT_TRUE(runUntil(
        [&] {
            return controller->panel() && controller->panel()->isVisible()
                && windowManager.focusedWindow()
                == static_cast<quint32>(controller->panel()->winId());
        },
        10000));
    ASSERT_EQ(listedTexts(), (QStringList { "newest", "third", "second", "oldest" }));

    // sqlite3's timeout lets the script wait up to 10 seconds for a lock held by another
    // connection instead of failing at once.
    python(
        QStringLiteral("import sqlite3, sys\n"
                       "db = sqlite3.connect(sys.argv[1], timeout=10)\n"
                       "db.execute(\"DELETE FROM clips WHERE plain_text IN ('newest', 'third')\")\n"
                       "db.commit()\n"
                       "db.close()\n"));
    ASSERT_TRUE(runUntil(
        [&] {
            return listedTexts() == QStringList { "second", "oldest" };
        },
        10000))
        << qPrintable(listedTexts().join(u','));

    // xdotool is started without waiting for it, so the loop keeps turning while it sends the key;
    // it is reaped at the end of the test.
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), { "key", "Return" });
    ASSERT_TRUE(runUntil([&] { return !pasted.isEmpty(); }, 10000));
    EXPECT_EQ(pasted, QStringList { "second" });
    // Pending writes are awaited before the rows are read, so a copy the paste might add would
    // already be stored.
    ASSERT_TRUE(runUntil([&] { return monitor->pendingWrites() == 0; }, 10000));
    // The newest clip pasted adds no copy, and nothing deleted comes back.
    EXPECT_EQ(storedTexts(), (QStringList { "second", "oldest" }));
    xdotool.waitForFinished(5000);
}
