#include "ClipboardMonitorTestSupport.h"
#include "Support/FakeClipboard.h"

#include <QBuffer>
#include <QImage>

// The history's files as the monitor meets them: locked by another program, unreadable, or
// holding files no row refers to.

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
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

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
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    clipboard.simulateCopy(
        { { "text/plain", "copied during the backup" }, { "image/png", smallPng() } });
    QTest::qWait(kSeveralPollsMs);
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
