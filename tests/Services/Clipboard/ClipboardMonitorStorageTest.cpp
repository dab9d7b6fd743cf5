#include "ClipboardMonitorTestSupport.h"
#include "Services/Clipboard/ClipCaptureLoop.h"
#include "Support/FakeClipboard.h"
#include "Support/PngFixtures.h"
#include "Support/RunUntil.h"
#include "Support/StallMeter.h"

#include <QImage>
#include <QTimer>

#include <csignal>
#include <functional>
#include <future>
#include <iostream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

// The history's files as the monitor meets them: locked by another program, unreadable, read
// while written, or holding files no row refers to.

using namespace monitortest;

namespace {

class ClipboardMonitorStorageTest : public ::testing::Test
{
protected:
    MonitorHarness h;
    FakeClipboard clipboard;
    NoActiveWindow activeWindow;
    CountingKeystrokes keystrokes;
};

QByteArray smallPng()
{
    return pngfixtures::solidPng(QSize(8, 8), qRgb(10, 200, 30));
}

// Hands the monitor's reads to the fake's thread as usual, but holds the poll that asked for one
// until the read's work is over (its payload file written, its result on its way to the GUI
// thread), then runs `afterRead` once: whatever that hands to the history's writer is handed
// over before the capture's row.
class GatedClipboard : public FakeClipboard
{
public:
    void readContent(ReadWork work) override
    {
        if (hold.valid()) {
            FakeClipboard::readContent([work = std::move(work), gate = std::exchange(hold, {})](
                                           const ClipboardSource& source) {
                gate.wait();
                work(source);
            });
            return;
        }
        auto finished = std::make_shared<std::promise<void>>();
        std::future<void> read = finished->get_future();
        FakeClipboard::readContent(
            [work = std::move(work), finished](const ClipboardSource& source) {
                work(source);
                finished->set_value();
            });
        read.wait();
        if (const std::function<void()> then = std::exchange(afterRead, {})) {
            then();
        }
    }

    std::function<void()> afterRead;
    // When set, the next read instead waits for it on the reader's thread, the GUI thread going
    // on meanwhile.
    std::shared_future<void> hold;
};

QStringList entriesStartingWith(const QString& folder, const QString& prefix)
{
    return QDir(folder).entryList({ prefix + "*" }, QDir::AllEntries | QDir::System);
}

} // namespace

TEST_F(ClipboardMonitorStorageTest, CopyMadeWhileAnotherProgramLocksTheHistoryIsStoredAfterwards)
{
    auto& monitor = h.create(clipboard, activeWindow, keystrokes);
    monitor.start();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(h.databasePath().toUtf8().constData(), &other), SQLITE_OK);
    // Like any other program, the backup waits for a write of the monitor's start to finish
    // before it takes the file.
    sqlite3_busy_timeout(other, 5000);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    clipboard.simulateCopy(
        { { "text/plain", "copied during the backup" }, { "image/png", smallPng() } });
    ASSERT_TRUE(h.advancePolls());
    EXPECT_FALSE(monitor.bannerMessage().has_value()) << "a lock is no failure to report";

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    ASSERT_TRUE(h.waitForRows(1));
    const ClipItem clip = h.rows().first();
    EXPECT_EQ(clip.type, ClipType::media);
    ASSERT_TRUE(clip.payloadPath.has_value());
    EXPECT_EQ(readAll(*clip.payloadPath), smallPng());
    EXPECT_EQ(h.payloadFiles().size(), 1);
}

TEST_F(
    ClipboardMonitorStorageTest, UnreadableHistoryAndAFileInPlaceOfThePayloadsFolderAreMovedAside)
{
    const QByteArray garbage(5000, '#');
    writeFile(h.databasePath(), garbage);
    writeFile(h.payloadsDirectory(), "not a folder");

    auto& monitor = h.create(clipboard, activeWindow, keystrokes);
    monitor.start();

    const QStringList histories = entriesStartingWith(h.dir.path(), "clips.sqlite.corrupt-");
    ASSERT_EQ(histories.size(), 1);
    EXPECT_EQ(readAll(h.dir.filePath(histories.first())), garbage);
    EXPECT_EQ(monitor.repository().setAsideName(), h.dir.filePath(histories.first()));
    const QStringList folders = entriesStartingWith(h.dir.path(), "payloads.corrupt-");
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(readAll(h.dir.filePath(folders.first())), QByteArray("not a folder"));
    EXPECT_TRUE(QFileInfo(h.payloadsDirectory()).isDir());

    // The new history takes pictures again.
    clipboard.simulateCopy({ { "image/png", smallPng() } });
    ASSERT_TRUE(h.waitForRows(1));
    EXPECT_EQ(h.payloadFiles().size(), 1);
}

TEST_F(ClipboardMonitorStorageTest, StartRemovesPayloadFilesNoRowRefersTo)
{
    h.create(clipboard, activeWindow, keystrokes);
    const ClipItem kept = h.store(ClipType::html, QStringLiteral("kept"), "<b>kept</b>", "html");
    h.monitor.reset();

    const QString orphan = h.payloadsDirectory() + "/" + ClipItem::newId() + ".png";
    writeFile(orphan, "left by a crash");
    const QString outside = h.dir.filePath("outside.txt");
    writeFile(outside, "the user's own file");
    const QString link = h.payloadsDirectory() + "/" + ClipItem::newId() + ".rtf";
    ASSERT_TRUE(QFile::link(outside, link));
    QDir().mkpath(h.payloadsDirectory() + "/stray-folder");

    h.create(clipboard, activeWindow, keystrokes);
    EXPECT_FALSE(QFileInfo::exists(orphan));
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the link is removed";
    EXPECT_EQ(readAll(outside), QByteArray("the user's own file")) << "its target is not";
    EXPECT_EQ(readAll(*kept.payloadPath), QByteArray("<b>kept</b>"));
    EXPECT_TRUE(QFileInfo(h.payloadsDirectory() + "/stray-folder").isDir());
}

// payloads/ as a link to a folder on another disk, which holds the user's own things too: the
// start's sweep and Clear All take only the files the program wrote, and capture goes on there.
TEST_F(ClipboardMonitorStorageTest, ALinkedPayloadsFolderLosesOnlyTheProgramsOwnFiles)
{
    const QString disk = h.dir.filePath("other-disk/Vellisent payloads");
    ASSERT_TRUE(QDir().mkpath(disk + "/holiday"));
    ASSERT_TRUE(QFile::link(disk, h.payloadsDirectory()));
    writeFile(disk + "/notes.txt", "the user's notes");
    writeFile(disk + "/holiday/beach.jpg", "a photo");
    const QString elsewhere = h.dir.filePath("elsewhere.txt");
    writeFile(elsewhere, "behind the user's link");
    ASSERT_TRUE(QFile::link(elsewhere, disk + "/shortcut"));
    const QString orphan = disk + "/" + ClipItem::newId() + ".png";
    writeFile(orphan, "left by a crash");
    const QStringList theUsers = { "holiday", "notes.txt", "shortcut" };
    const auto onTheDisk = [&] {
        return QDir(disk).entryList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    };

    auto& monitor = h.create(clipboard, activeWindow, keystrokes);
    EXPECT_FALSE(QFileInfo::exists(orphan));
    EXPECT_EQ(onTheDisk(), theUsers);
    EXPECT_TRUE(QFileInfo(h.payloadsDirectory()).isSymLink());

    monitor.start();
    clipboard.simulateCopy({ { "image/png", smallPng() } });
    ASSERT_TRUE(h.waitForRows(1));
    const ClipItem picture = h.rows().first();
    ASSERT_TRUE(picture.payloadPath.has_value());
    EXPECT_EQ(readAll(disk + "/" + QFileInfo(*picture.payloadPath).fileName()), smallPng());
    EXPECT_EQ(onTheDisk().size(), theUsers.size() + 1);

    monitor.clearHistory();
    ASSERT_TRUE(h.settle());
    EXPECT_TRUE(h.rows().isEmpty());
    EXPECT_EQ(onTheDisk(), theUsers);
    EXPECT_EQ(readAll(disk + "/holiday/beach.jpg"), QByteArray("a photo"));
    EXPECT_EQ(readAll(disk + "/notes.txt"), QByteArray("the user's notes"));
    EXPECT_EQ(readAll(elsewhere), QByteArray("behind the user's link"));
    EXPECT_TRUE(QFileInfo(h.payloadsDirectory()).isSymLink());
}

TEST_F(ClipboardMonitorStorageTest, WritesWhileTheSearchThreadReadsLongTextsNeverHoldTheGui)
{
    constexpr int kLongBytes = 20 * 1024 * 1024;
    auto& monitor = h.create(clipboard, activeWindow, keystrokes);
    h.settings.setDedupConsecutiveEnabled(false);
    const double old = ClipItem::now() - 10000;
    const ClipItem pasted = h.store(ClipType::text, QStringLiteral("pasted"), {}, {}, old);
    h.store(ClipType::text, QStringLiteral("oldest"), {}, {}, old - 2);
    h.store(ClipType::text, QStringLiteral("old"), {}, {}, old - 1);
    h.store(ClipType::media, std::nullopt, smallPng(), "png", old + 1);
    h.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12) "
          "INSERT INTO clips (id, created_at, type, plain_text, content_hash) SELECT 'long-' || i, "
        + QString::number(old + 100, 'f', 0)
        + " + i, 'text', printf('%.*c', 4194304, 'w') || ' end', 'h' FROM n;");
    const ClipItem edited
        = h.store(ClipType::text, QString(kLongBytes, QLatin1Char('e')), {}, {}, old + 500);
    monitor.start();

    // The search thread reads every long text, over and over, while each write runs.
    monitor.setSearchText(QStringLiteral("no such words"));
    QTimer searching;
    QObject::connect(&searching, &QTimer::timeout, [&] { monitor.refresh(); });
    searching.start(20);

    const int rowsAtStart = h.rows().size();
    struct Case
    {
        const char* write;
        std::function<void()> start;
        std::function<bool()> done;
        // Small writes the GUI thread's own connection makes at once: its lock wait is bounded
        // below a frame, so a write that waited for the searching reader would fail instead.
        bool immediate = false;
    };
    const Case cases[] = {
        { "capture",
            [&] {
                clipboard.simulateCopy({ { "text/plain", "copied while searching" } });
            },
            [&] { return h.rows().size() == rowsAtStart + 1; } },
        { "edit of a 20 MB text",
            [&] { monitor.updateTextClip(edited, QString(kLongBytes, QLatin1Char('f'))); },
            [&] { return monitor.bannerMessage() == QStringLiteral("Text clip saved."); } },
        { "paste copy", [&] { monitor.paste(pasted); },
            [&] { return h.rows().size() == rowsAtStart + 2; }, true },
        { "prune", [&] { h.settings.setHistoryMaxCount(rowsAtStart); },
            [&] { return h.rows().size() == rowsAtStart; }, true },
        { "delete of a filter's clips",
            [&] {
                monitor.setFilter(ClipFilter::media);
                monitor.clearCurrentFilter();
            },
            [&] { return monitor.bannerMessage() == QStringLiteral("Cleared media clips."); } },
        { "clear of the whole history", [&] { monitor.clearHistory(); },
            [&] { return h.rows().isEmpty(); }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write);
        StallMeter meter;
        c.start();
        if (c.immediate) {
            EXPECT_TRUE(c.done()) << "not written past the searching reader";
            continue;
        }
        // Under way from the call until its outcome shows. Done on the GUI thread, or waited
        // for there, it would be over before the loop turned again; on the writer's thread,
        // the loop keeps turning while it runs, however busy the machine.
        EXPECT_FALSE(c.done()) << "written before the call returned";
        meter.watch([&] { return !c.done(); });
        ASSERT_TRUE(runUntil(c.done, 60000));
        EXPECT_GE(meter.turnsWhileUnderWay(), 1) << "the GUI thread waited for the write";
    }
    EXPECT_TRUE(h.payloadFiles().isEmpty());
}

TEST_F(ClipboardMonitorStorageTest, AClearWhileACapturedPictureIsWrittenKeepsItsRowAndFileTogether)
{
    struct Case
    {
        const char* clear;
        std::function<void(ClipboardMonitorService&)> run;
    };
    const Case cases[] = {
        { "clear of the whole history", [](auto& monitor) { monitor.clearHistory(); } },
        { "clear of the \"all\" filter", [](auto& monitor) { monitor.clearCurrentFilter(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clear);
        MonitorHarness harness;
        GatedClipboard gated;
        auto& monitor = harness.create(gated, activeWindow, keystrokes);
        const ClipItem old = harness.store(ClipType::media, std::nullopt, smallPng(), "png");
        monitor.start();

        // The clear is handed over once the picture's file is written and before its row is.
        gated.afterRead = [&] { c.run(monitor); };
        const QByteArray png = pngfixtures::solidPng(QSize(8, 8), qRgb(200, 20, 20));
        bool captured = false;
        QObject::connect(
            &monitor, &ClipboardMonitorService::clipCaptured, [&] { captured = true; });
        gated.simulateCopy({ { "image/png", png } });
        ASSERT_TRUE(QTest::qWaitFor([&] { return captured; }, 10000));
        ASSERT_FALSE(gated.afterRead) << "the clear ran while the capture was in flight";

        // Newer than the clear, the capture keeps its row and the row its file; the old clip
        // and its file are gone.
        const QList<ClipItem> rows = harness.rows();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_NE(rows.first().id, old.id);
        ASSERT_TRUE(rows.first().payloadPath.has_value());
        EXPECT_EQ(readAll(*rows.first().payloadPath), png);
        EXPECT_EQ(harness.payloadFiles(),
            QStringList { QFileInfo(*rows.first().payloadPath).fileName() });

        // Its file now goes with its row, as any other's.
        monitor.clearHistory();
        ASSERT_TRUE(harness.settle());
        EXPECT_TRUE(harness.rows().isEmpty());
        EXPECT_TRUE(harness.payloadFiles().isEmpty());
    }
}

TEST_F(ClipboardMonitorStorageTest, ACopyTakenForADuplicateWhenItsReadBeganIsStoredWholeAfterAClear)
{
    GatedClipboard gated;
    auto& monitor = h.create(gated, activeWindow, keystrokes);
    monitor.start();
    gated.simulateCopy({ { "text/plain", "the same words" } });
    ASSERT_TRUE(h.waitForRows(1));

    // The same copy again: a duplicate of the last capture when its read begins, but the clear
    // handed over meanwhile makes it the first clip of an empty history.
    std::promise<void> release;
    gated.hold = release.get_future().share();
    gated.simulateCopy({ { "text/plain", "the same words" } });
    ASSERT_TRUE(QTest::qWaitFor([&] { return gated.isReading(); }, 10000));
    monitor.clearHistory();
    ASSERT_TRUE(h.settle());
    ASSERT_TRUE(h.rows().isEmpty());
    release.set_value();

    ASSERT_TRUE(h.waitForRows(1, 10000));
    EXPECT_EQ(h.rows().first().plainText, QStringLiteral("the same words"));
}

TEST_F(ClipboardMonitorStorageTest, AHistoryThatCannotBeReadIsReportedNotShownEmpty)
{
    auto& monitor = h.create(clipboard, activeWindow, keystrokes);
    const ClipItem kept = h.store(ClipType::text, QStringLiteral("kept"));
    monitor.refresh();
    ASSERT_EQ(monitor.clips().size(), 1);

    h.sql("ALTER TABLE clips RENAME TO elsewhere;");
    for (const QString& search : { QString(), QStringLiteral("kept") }) {
        SCOPED_TRACE(search.toStdString());
        monitor.setBannerMessage(std::nullopt);
        monitor.setSearchText(search);
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.bannerMessage().has_value(); }, 10000));
        EXPECT_EQ(monitor.bannerMessage(), QStringLiteral("The clip history could not be read."));
        ASSERT_EQ(monitor.clips().size(), 1) << "the list is not emptied";
        EXPECT_EQ(monitor.clips().first().id, kept.id);
        EXPECT_TRUE(monitor.clipsComplete());
    }

    // Readable again: the next listing takes the failure back.
    h.sql("ALTER TABLE elsewhere RENAME TO clips;");
    monitor.setSearchText(QString());
    EXPECT_FALSE(monitor.bannerMessage());
    EXPECT_EQ(monitor.clips().size(), 1);
}

TEST_F(ClipboardMonitorStorageTest, ClearingGivesTheLogsSpaceBack)
{
    struct Case
    {
        const char* name;
        ClipFilter filter;
    };
    const Case cases[] = { { "Clear All", ClipFilter::all }, { "the Text tab", ClipFilter::text } };
    const QString log = h.databasePath() + "-wal";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.monitor.reset();
        QDir(h.dir.path()).removeRecursively();
        QDir().mkpath(h.dir.path());
        auto& monitor = h.create(clipboard, activeWindow, keystrokes);
        // Two thousand texts of 8,000 characters, about 30 MB with the text index.
        h.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
              "INSERT INTO clips (id, created_at, type, plain_text, content_hash) "
              "SELECT 'C' || i, i, 'text', hex(randomblob(4000)), 'h' || i FROM n;");
        monitor.setFilter(c.filter);
        monitor.clearCurrentFilter();
        ASSERT_TRUE(h.settle(30000));
        EXPECT_TRUE(h.rows().isEmpty());
        EXPECT_LT(QFileInfo(log).size(), qint64(256) << 10)
            << "the log keeps " << QFileInfo(log).size() << " bytes after the clear";
    }
}

// The disk refuses the capture's row: the banner says why, in the system's words, and shows a
// failure, not a check mark. A tiny file system where one can be mounted (a private mount
// namespace, for root), and a file-size limit everywhere.
TEST_F(ClipboardMonitorStorageTest, ACaptureTheDiskRefusesSaysWhyWithTheFailureSymbol)
{
    struct Case
    {
        const char* name;
        bool tinyFileSystem;
        QString banner;
    };
    const Case cases[] = {
        // Refused for want of space, the copy waits for space to return.
        { "full file system", true, ClipCaptureLoop::waitingForSpaceMessage(1) },
        { "file-size limit", false,
            "Failed to save clipboard item. The history file could not be written (File too "
            "large)." },
    };
    const QString bigText(1 << 20, QLatin1Char('z'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.monitor.reset();
        QDir(h.dir.path()).removeRecursively();
        QDir().mkpath(h.dir.path());
        const QByteArray mountPoint = QFile::encodeName(h.dir.path());
        rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        if (c.tinyFileSystem) {
            // Threads started from here on (the writer's) share the namespace; others keep
            // theirs.
            if (::unshare(CLONE_NEWNS) != 0
                || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=512k,mode=0700")
                    != 0) {
                std::cout << "[  SKIPPED ] " << c.name << ": no tmpfs can be mounted here\n";
                continue;
            }
        }
        auto& monitor = h.create(clipboard, activeWindow, keystrokes);
        monitor.start();
        ASSERT_TRUE(h.settle());
        if (!c.tinyFileSystem) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit small = saved;
            small.rlim_cur = 256 << 10;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }

        clipboard.simulateCopy({ { "text/plain", bigText.toUtf8() } });
        EXPECT_TRUE(QTest::qWaitFor([&] { return monitor.bannerMessage().has_value(); }, 15000));
        EXPECT_EQ(monitor.bannerMessage(), c.banner);
        EXPECT_TRUE(monitor.bannerIsFailure());
        setrlimit(RLIMIT_FSIZE, &saved);

        // A banner set afterwards is no failure.
        monitor.setBannerMessage(QStringLiteral("Text clip saved."));
        EXPECT_FALSE(monitor.bannerIsFailure());
        h.monitor.reset();
        if (c.tinyFileSystem) {
            ::umount2(mountPoint.constData(), MNT_DETACH);
        }
    }
}

// Copies made while the disk is full, a picture among them whose file finds no space either,
// wait in memory with the banner saying so, and once space is freed all of them are stored in
// the order they were copied, the picture with its file. A tiny file system in a private mount
// namespace, where one can be mounted.
TEST(ClipboardMonitorFullDiskTest, CopiesMadeWhileTheDiskIsFullAreStoredOnceThereIsSpace)
{
    MonitorHarness h;
    const QByteArray mountPoint = QFile::encodeName(h.dir.path());
    // Threads started from here on (the clipboard's reader, the history's writer) share the
    // namespace.
    if (::unshare(CLONE_NEWNS) != 0
        || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=4m,mode=0700") != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    // The monitor goes before its file system does.
    struct Unmount
    {
        MonitorHarness& harness;
        QByteArray path;
        ~Unmount()
        {
            harness.monitor.reset();
            ::umount2(path.constData(), MNT_DETACH);
        }
    } unmount { h, mountPoint };

    FakeClipboard clipboard;
    NoActiveWindow activeWindow;
    CountingKeystrokes keystrokes;
    auto& monitor = h.create(clipboard, activeWindow, keystrokes);
    monitor.start();
    ASSERT_TRUE(h.settle());
    int reads = 0;
    QObject::connect(&monitor, &ClipboardMonitorService::clipboardReadFinished, [&] { ++reads; });

    // Whatever space is left goes to a file of another program's.
    const QString filler = h.dir.filePath(QStringLiteral("filler"));
    {
        QFile file(filler);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (file.write(block) == block.size() && file.flush()) { }
    }

    // Texts longer than the pages the log already holds, so that each needs new space.
    const auto text
        = [](const char* head) { return QByteArray(head) + QByteArray(100 * 1024, '.'); };
    const QByteArray png = smallPng();
    const QList<QList<FakeClipboard::Entry>> copies {
        { { "text/plain", text("first while full") } },
        { { "image/png", png } },
        { { "text/plain", text("third while full") } },
        { { "text/plain", text("fourth while full") } },
    };
    for (const auto& copy : copies) {
        const int before = reads;
        clipboard.simulateCopy(copy);
        ASSERT_TRUE(runUntil([&] { return reads > before; }, 10000));
    }
    // Each copy is handed to the writer and refused before the banner counts it.
    ASSERT_TRUE(runUntil(
        [&] { return monitor.bannerMessage() == ClipCaptureLoop::waitingForSpaceMessage(4); },
        10000))
        << qPrintable(monitor.bannerMessage().value_or(QString()));
    EXPECT_TRUE(monitor.bannerIsFailure());
    EXPECT_TRUE(h.rows().isEmpty());

    ASSERT_TRUE(QFile::remove(filler));
    ASSERT_TRUE(runUntil([&] { return h.rows().size() == 4; }, 15000));
    const QList<ClipItem> rows = h.rows();
    EXPECT_EQ(monitor.fullText(rows.at(0)), QString::fromUtf8(text("fourth while full")));
    EXPECT_EQ(monitor.fullText(rows.at(1)), QString::fromUtf8(text("third while full")));
    EXPECT_EQ(rows.at(2).type, ClipType::media);
    ASSERT_TRUE(rows.at(2).payloadPath.has_value());
    EXPECT_EQ(readAll(*rows.at(2).payloadPath), png);
    EXPECT_EQ(monitor.fullText(rows.at(3)), QString::fromUtf8(text("first while full")));
    EXPECT_EQ(monitor.bannerMessage(), ClipCaptureLoop::savedAfterSpaceMessage(4));
    EXPECT_FALSE(monitor.bannerIsFailure());
    EXPECT_EQ(h.payloadFiles().size(), 1);
}
