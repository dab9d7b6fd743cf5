#include "ClipboardMonitorTestSupport.h"
#include "Platform/X11ActiveWindow.h"
#include "Platform/X11Clipboard.h"
#include "Platform/X11KeystrokeSender.h"
#include "Support/FakeClipboard.h"
#include "Support/HelperWindow.h"
#include "Support/PngFixtures.h"

#include <QImage>
#include <QSignalSpy>
#include <QUrl>

using namespace monitortest;

namespace {

class ClipboardMonitorCaptureTest : public ::testing::Test
{
protected:
    MonitorHarness h;
    X11Clipboard clipboard;
    X11ActiveWindow activeWindow;
    X11KeystrokeSender keystrokes;
};

QImage testPicture()
{
    QImage image(64, 48, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 4, y * 5, (x * y) % 256, 255));
    return image;
}

TEST_F(ClipboardMonitorCaptureTest, EachKindCopiedByAnotherClientBecomesItsRowAndPayload)
{
    // Content already on the clipboard at start was copied before the program ran.
    h.copyTextExternally(clipboard, QStringLiteral("there before start"));
    auto& monitor = h.create(clipboard, activeWindow, keystrokes);
    monitor.start();
    ASSERT_TRUE(h.advancePolls());
    ASSERT_TRUE(h.rows().isEmpty());

    // Plain text, exactly as given (not trimmed).
    h.copyTextExternally(clipboard, QStringLiteral("  hello world "));
    ASSERT_TRUE(h.waitForRows(1));
    ClipItem text = h.rows().first();
    EXPECT_EQ(text.type, ClipType::text);
    EXPECT_EQ(text.plainText, QStringLiteral("  hello world "));
    EXPECT_EQ(text.contentHash, ClipboardParser::hash("  hello world "));
    EXPECT_FALSE(text.payloadPath);
    EXPECT_EQ(text.origin, ClipOrigin::original);
    EXPECT_EQ(text.id, text.id.toUpper());
    EXPECT_EQ(monitor.clips().size(), 1) << "the published list follows each capture";

    // A picture: stored as its PNG in the payloads folder, hashed over the stored bytes; what an
    // owner put after the PNG's end is no part of it, and is neither kept nor pasted back.
    const QString pngPath = h.dir.path() + "/picture.png";
    const QByteArray png = pngfixtures::encoded(testPicture());
    writeFile(pngPath, png + "trailing bytes that are no part of the picture");
    h.copyExternally(clipboard, { "--format", "image/png=" + pngPath });
    ASSERT_TRUE(h.waitForRows(2));
    const ClipItem picture = h.rows().first();
    EXPECT_EQ(picture.type, ClipType::media);
    EXPECT_FALSE(picture.plainText);
    ASSERT_TRUE(picture.payloadPath);
    EXPECT_EQ(*picture.payloadPath, h.payloadsDirectory() + "/" + picture.id + ".png");
    const QByteArray stored = readAll(*picture.payloadPath);
    EXPECT_EQ(picture.contentHash, ClipboardParser::hash(stored));
    EXPECT_EQ(stored, png);
    EXPECT_EQ(QImage::fromData(stored).convertToFormat(QImage::Format_ARGB32), testPicture());
    monitor.paste(picture);
    const QByteArray pasted = clipboardData("image/png").output;
    EXPECT_EQ(pasted, png);
    EXPECT_EQ(
        QImage::fromData(pasted, "PNG").convertToFormat(QImage::Format_ARGB32), testPicture());

    // Rich text offered with HTML and plain text: the RTF wins and is kept byte for byte.
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 Hello \\b rich\\b0  text}";
    const QString rtfPath = h.dir.path() + "/doc.rtf";
    const QString htmlPath = h.dir.path() + "/doc.html";
    writeFile(rtfPath, rtf);
    writeFile(htmlPath, "<p>Hello <b>rich</b> text</p>");
    h.copyExternally(clipboard,
        { "--format", "text/rtf=" + rtfPath, "--format", "text/html=" + htmlPath, "--text",
            "text/plain=Hello rich text" });
    ASSERT_TRUE(h.waitForRows(3));
    const ClipItem rich = h.rows().first();
    EXPECT_EQ(rich.type, ClipType::rtf);
    ASSERT_TRUE(rich.payloadPath);
    EXPECT_TRUE(rich.payloadPath->endsWith(".rtf"));
    EXPECT_EQ(readAll(*rich.payloadPath), rtf);
    EXPECT_EQ(rich.contentHash, ClipboardParser::hash(rtf));
    ASSERT_TRUE(rich.plainText);
    EXPECT_TRUE(rich.plainText->contains("Hello rich text")) << qPrintable(*rich.plainText);

    // A copied file: a row that points at the file, no payload of its own.
    const QString reportPath = h.dir.path() + "/Quarterly Report.PDF";
    writeFile(reportPath, "%PDF-1.4\n");
    h.copyExternally(clipboard,
        { "--text", "text/uri-list=" + QUrl::fromLocalFile(reportPath).toString() + "\r\n" });
    ASSERT_TRUE(h.waitForRows(4));
    const ClipItem file = h.rows().first();
    EXPECT_EQ(file.type, ClipType::document);
    EXPECT_EQ(file.plainText, reportPath);
    EXPECT_FALSE(file.payloadPath);
    EXPECT_EQ(file.contentHash,
        ClipboardParser::hash(ClipboardParser::fileHashInput(reportPath).toUtf8()));

    EXPECT_EQ(h.payloadFiles().size(), 2) << "only the picture and the rich text have payloads";
    EXPECT_FALSE(monitor.bannerMessage()) << "a successful capture leaves the banner alone";
}

TEST_F(ClipboardMonitorCaptureTest, ConsecutiveDuplicatesAreSkippedOnlyWhileDeduplicationIsOn)
{
    struct Case
    {
        bool dedup;
        QStringList copies;
        QStringList expectedNewestFirst;
    };
    const QList<Case> cases = {
        { true, { "A", "A" }, { "A" } },
        { true, { "A", "B", "A" }, { "A", "B", "A" } },
        { false, { "A", "A" }, { "A", "A" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QString("dedup %1, copies %2").arg(c.dedup).arg(c.copies.join(' ')).toStdString());
        MonitorHarness run;
        run.settings.setDedupConsecutiveEnabled(c.dedup);
        auto& monitor = run.create(clipboard, activeWindow, keystrokes);
        monitor.start();
        QString previous;
        int expectedRows = 0;
        for (const QString& copy : c.copies) {
            run.copyTextExternally(clipboard, copy);
            // Every copy is a change of its own, also when the content repeats; a poll deals
            // with each before the next replaces it.
            if (!(c.dedup && copy == previous))
                ++expectedRows;
            ASSERT_TRUE(run.advancePolls(1));
            EXPECT_TRUE(run.waitForRows(expectedRows));
            previous = copy;
        }
        QStringList texts;
        for (const ClipItem& item : run.rows())
            texts << item.plainText.value_or(QString());
        EXPECT_EQ(texts, c.expectedNewestFirst);
    }
}

TEST_F(ClipboardMonitorCaptureTest, NewestClipOfThePreviousRunIsTheFirstDuplicateReference)
{
    // A history left by an earlier run, its newest clip also on the clipboard at start.
    h.create(clipboard, activeWindow, keystrokes);
    h.store(ClipType::text, QStringLiteral("older"), {}, {}, ClipItem::now() - 10);
    h.store(ClipType::text, QStringLiteral("kept"));
    h.copyTextExternally(clipboard, QStringLiteral("kept"));

    auto& monitor = h.create(clipboard, activeWindow, keystrokes);
    monitor.start();
    ASSERT_TRUE(h.advancePolls());
    ASSERT_EQ(h.rows().size(), 2);

    // Copying it again is a new change, but the same content as the newest stored clip.
    h.copyTextExternally(clipboard, QStringLiteral("kept"));
    ASSERT_TRUE(h.advancePolls());
    EXPECT_EQ(h.rows().size(), 2);

    h.copyTextExternally(clipboard, QStringLiteral("older"));
    ASSERT_TRUE(h.waitForRows(3));
    EXPECT_EQ(h.rows().first().plainText, QStringLiteral("older"));
}

TEST_F(ClipboardMonitorCaptureTest, CopiesWhilePausedAreNotStoredAndResumingTakesOnlyTheLast)
{
    h.settings.setMonitoringPaused(true);
    auto& monitor = h.create(clipboard, activeWindow, keystrokes);
    monitor.start();
    for (const QString copy : { "one", "two", "three" }) {
        h.copyTextExternally(clipboard, copy);
        ASSERT_TRUE(h.advancePolls(1));
    }
    EXPECT_TRUE(h.rows().isEmpty());

    h.settings.setMonitoringPaused(false);
    ASSERT_TRUE(h.waitForRows(1));
    ASSERT_TRUE(h.advancePolls());
    ASSERT_EQ(h.rows().size(), 1);
    EXPECT_EQ(h.rows().first().plainText, QStringLiteral("three"));
}

bool makeActive(X11ActiveWindow& activeWindow, quint32 id)
{
    activeWindow.activateWindow(id);
    return runUntil([&] { return activeWindow.activeWindowId() == id; }, 30000);
}

TEST_F(ClipboardMonitorCaptureTest, CopiesMadeInAnIgnoredApplicationAreNeverStored)
{
    h.settings.setIgnoredAppListText(QStringLiteral("\n  FIREFOX \n"));
    HelperWindow browser({ "--class", "Firefox", "--instance", "Navigator", "--title", "Browser" });
    const quint32 browserId = browser.waitUntilReady();
    ASSERT_NE(browserId, 0u);
    HelperWindow editor({ "--class", "Editor", "--instance", "editor", "--title", "Editor",
        "--geometry", "600,100,400,120" });
    const quint32 editorId = editor.waitUntilReady();
    ASSERT_NE(editorId, 0u);
    auto& monitor = h.create(clipboard, activeWindow, keystrokes);
    monitor.start();

    ASSERT_TRUE(makeActive(activeWindow, browserId));
    h.copyTextExternally(clipboard, QStringLiteral("secret from the browser"));
    ASSERT_TRUE(h.advancePolls());
    EXPECT_TRUE(h.rows().isEmpty());

    // The ignored change stays dealt with after the user moves on.
    ASSERT_TRUE(makeActive(activeWindow, editorId));
    ASSERT_TRUE(h.advancePolls());
    EXPECT_TRUE(h.rows().isEmpty());

    h.copyTextExternally(clipboard, QStringLiteral("from the editor"));
    ASSERT_TRUE(h.waitForRows(1));
    EXPECT_EQ(h.rows().first().plainText, QStringLiteral("from the editor"));
    EXPECT_EQ(h.rows().first().sourceApp, QStringLiteral("Editor"));
}

TEST(ClipboardMonitorRetryTest,
    UnreadableChangeIsParsedOnFiveTicksThenDroppedUnlessItBecomesReadable)
{
    NoActiveWindow noWindow;
    CountingKeystrokes keystrokes;

    // Advertised but never delivered: five attempts, then the change is given up for good.
    {
        MonitorHarness h;
        FakeClipboard fake;
        auto& monitor = h.create(fake, noWindow, keystrokes);
        monitor.start();
        ASSERT_TRUE(h.advancePolls());
        EXPECT_EQ(fake.formatsReadCount() + fake.dataReadCount(), 0)
            << "nothing is read while the change count stands still";

        fake.simulateCopy({ { "text/plain", QByteArray() } });
        ASSERT_TRUE(runUntil([&] { return fake.formatsReadCount() >= 5; }, 30000));
        ASSERT_TRUE(h.advancePolls());
        EXPECT_EQ(fake.formatsReadCount(), 5);
        EXPECT_TRUE(h.rows().isEmpty());

        // Content that turns up after the change was given up is not captured under it.
        fake.setEntries({ { "text/plain", "too late" } });
        ASSERT_TRUE(h.advancePolls());
        EXPECT_TRUE(h.rows().isEmpty());
        EXPECT_EQ(fake.formatsReadCount(), 5);
    }

    // Delivered late, within the attempts: captured once under the same change.
    {
        MonitorHarness h;
        FakeClipboard fake;
        auto& monitor = h.create(fake, noWindow, keystrokes);
        monitor.start();
        fake.simulateCopy({ { "text/plain", QByteArray() } });
        ASSERT_TRUE(runUntil([&] { return fake.formatsReadCount() >= 2; }, 30000));
        fake.setEntries({ { "text/plain", "arrived late" } });
        ASSERT_TRUE(h.waitForRows(1));
        const int readsAtCapture = fake.formatsReadCount();
        EXPECT_LE(readsAtCapture, 4);
        ASSERT_TRUE(h.advancePolls());
        EXPECT_EQ(h.rows().size(), 1);
        EXPECT_EQ(fake.formatsReadCount(), readsAtCapture);
        EXPECT_EQ(h.rows().first().sourceApp, std::nullopt);
    }

    // A new change between attempts starts the count again.
    {
        MonitorHarness h;
        FakeClipboard fake;
        auto& monitor = h.create(fake, noWindow, keystrokes);
        monitor.start();
        fake.simulateCopy({ { "text/plain", QByteArray() } });
        ASSERT_TRUE(runUntil([&] { return fake.formatsReadCount() >= 3; }, 30000));
        fake.simulateChange();
        const int before = fake.formatsReadCount();
        ASSERT_TRUE(runUntil([&] { return fake.formatsReadCount() >= before + 5; }, 30000));
        ASSERT_TRUE(h.advancePolls());
        EXPECT_EQ(fake.formatsReadCount(), before + 5);
    }
}

TEST(ClipboardMonitorFailureTest, FailedSavesShowTheirBannerAndLeaveNoOrphanFile)
{
    NoActiveWindow noWindow;
    CountingKeystrokes keystrokes;
    MonitorHarness h;
    FakeClipboard fake;
    auto& monitor = h.create(fake, noWindow, keystrokes);
    monitor.start();
    const QByteArray png = pngfixtures::encoded(testPicture());

    // The payloads folder cannot be made: the picture is not stored, the change is dealt with.
    QDir(h.payloadsDirectory()).removeRecursively();
    writeFile(h.payloadsDirectory(), "not a folder");
    fake.simulateCopy({ { "image/png", png } });
    ASSERT_TRUE(runUntil([&] { return monitor.bannerMessage().has_value(); }, 30000));
    // With the system's reason, and marked as the failure it is.
    EXPECT_EQ(monitor.bannerMessage(),
        QStringLiteral("Failed to save clipboard payload. Not a directory."));
    EXPECT_TRUE(monitor.bannerIsFailure());
    EXPECT_TRUE(h.rows().isEmpty());
    const int reads = fake.formatsReadCount();
    ASSERT_TRUE(h.advancePolls());
    EXPECT_EQ(fake.formatsReadCount(), reads) << "a failed save is not retried";
    QFile::remove(h.payloadsDirectory());

    // The database refuses the row: its payload file must not stay behind.
    h.sql("CREATE TRIGGER refuse_insert BEFORE INSERT ON clips BEGIN SELECT RAISE(ABORT, "
          "'refused'); END;");
    monitor.setBannerMessage(std::nullopt);
    fake.simulateCopy({ { "image/png", png } });
    ASSERT_TRUE(runUntil([&] { return monitor.bannerMessage().has_value(); }, 30000));
    // A refusal of the database's own (a trigger) has no reason from the system to add.
    EXPECT_EQ(monitor.bannerMessage(), QStringLiteral("Failed to save clipboard item."));
    EXPECT_TRUE(monitor.bannerIsFailure());
    EXPECT_TRUE(h.rows().isEmpty());
    EXPECT_TRUE(h.payloadFiles().isEmpty()) << h.payloadFiles().join(", ").toStdString();

    // Later captures work again, and a success does not clear the earlier banner.
    h.sql("DROP TRIGGER refuse_insert;");
    fake.simulateCopy({ { "text/plain", "works again" } });
    ASSERT_TRUE(h.waitForRows(1));
    EXPECT_EQ(monitor.bannerMessage(), QStringLiteral("Failed to save clipboard item."));
}

TEST(ClipboardMonitorHistoryLimitTest, LoweringTheLimitDropsTheOldestRowsAndOnlyTheirFiles)
{
    NoActiveWindow noWindow;
    CountingKeystrokes keystrokes;
    FakeClipboard fake;
    MonitorHarness h;
    auto& monitor = h.create(fake, noWindow, keystrokes);

    QList<ClipItem> stored;
    const double base = ClipItem::now() - 1000;
    for (int i = 0; i < 150; ++i) {
        stored << h.store(ClipType::html, QString("clip %1").arg(i),
            QString("<p>clip %1</p>").arg(i).toUtf8(), "html", base + i);
    }
    // More than a page: the rest of the list comes from the search thread.
    monitor.refresh();
    ASSERT_TRUE(runUntil([&] { return monitor.clipsComplete(); }, 20000));
    ASSERT_EQ(monitor.clips().size(), 150);

    // Neither a zero nor a negative limit may read as "keep nothing".
    for (const int limit : { 0, -1, -500 }) {
        h.settings.setHistoryMaxCount(limit);
        EXPECT_EQ(h.rows().size(), 150) << limit;
        EXPECT_EQ(h.payloadFiles().size(), 150) << limit;
    }

    // A DELETE that fails keeps the files of the rows that are still there.
    h.sql("CREATE TRIGGER refuse_delete BEFORE DELETE ON clips BEGIN SELECT RAISE(ABORT, "
          "'refused'); END;");
    h.settings.setHistoryMaxCount(100);
    EXPECT_EQ(h.rows().size(), 150);
    EXPECT_EQ(h.payloadFiles().size(), 150);
    h.sql("DROP TRIGGER refuse_delete;");

    h.settings.setHistoryMaxCount(100);
    const QList<ClipItem> kept = h.rows();
    ASSERT_EQ(kept.size(), 100);
    ASSERT_TRUE(runUntil([&] { return monitor.clipsComplete(); }, 20000));
    EXPECT_EQ(monitor.clips().size(), 100);
    EXPECT_EQ(kept.first().id, stored.last().id);
    EXPECT_EQ(kept.last().id, stored[50].id);
    EXPECT_EQ(h.payloadFiles().size(), 100);
    EXPECT_FALSE(QFile::exists(*stored[49].payloadPath));
    EXPECT_TRUE(QFile::exists(*stored[50].payloadPath));
}

} // namespace
