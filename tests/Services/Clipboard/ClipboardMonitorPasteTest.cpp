/*
 * Exercises the monitor's paste, edit and clear actions against a real X11 clipboard and a history
 * database kept by a test harness. The fixture creates and starts a monitor before each body runs.
 * Tests put rows in place with h.store or raw SQL, call paste, updateTextClip, clearCurrentFilter
 * or clearHistory, and then check four things: the targets and bytes clipboardTargets and
 * clipboardData report, the stored rows, the payload files and the banner. h.settle and
 * h.advancePolls wait out the asynchronous saves and polls, and SQL triggers that raise ABORT make
 * the database refuse writes so that failure paths run.
 */
#include "ClipboardMonitorTestSupport.h"
#include "Platform/X11ActiveWindow.h"
#include "Platform/X11Clipboard.h"
#include "Platform/X11KeystrokeSender.h"
#include "Support/HelperWindow.h"
#include "Support/PngFixtures.h"

#include <QImage>
#include <QSignalSpy>
#include <QUrl>

using namespace monitortest;

namespace {

// h.create returns a reference to a monitor that the harness keeps, so the raw pointer stays valid
// for the whole test. The moved-folder test resets it and points it at a fresh one.
class ClipboardMonitorPasteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h.settings.setDedupConsecutiveEnabled(false); // so a self-capture would show as a row
        monitor = &h.create(clipboard, activeWindow, keystrokes);
        // Starting here means the monitor is already polling the clipboard before any body stores
        // rows or pastes.
        monitor->start();
    }

    MonitorHarness h;
    X11Clipboard clipboard;
    X11ActiveWindow activeWindow;
    CountingKeystrokes keystrokes;
    ClipboardMonitorService* monitor = nullptr;
};

// True only when both names are offered, so EXPECT_FALSE on it passes if either one is missing.
bool hasTextTargets(const QStringList& targets)
{
    return targets.contains("UTF8_STRING") && targets.contains("text/plain");
}

// The seven clips are pasted one after another. Each paste replaces the whole clipboard, so the
// checks that a target is absent show that the previous kind's formats do not linger.
TEST_F(ClipboardMonitorPasteTest, EachKindIsWrittenInItsFormatsAsAnotherClientSeesThem)
{
    const QByteArray rtf = "{\\rtf1\\ansi Hello \\b rich\\b0}";
    const QByteArray html = "<p>Hello <b>html</b></p>";
    const QByteArray png
        = pngfixtures::solidPng({ 12, 8 }, qRgb(200, 30, 40), QImage::Format_ARGB32);
    const QString documentPath = h.dir.path() + "/Notes 2024.txt";
    writeFile(documentPath, "notes");
    const QString imageFilePath = h.dir.path() + "/photo.png";
    writeFile(imageFilePath, pngfixtures::solidPng({ 5, 7 }, qRgb(1, 2, 3), QImage::Format_ARGB32));
    const QString videoPath = h.dir.path() + "/clip.mkv";
    writeFile(videoPath, "not really a video");

    const ClipItem text = h.store(ClipType::text, QStringLiteral("plain words"));
    const ClipItem rich = h.store(ClipType::rtf, QStringLiteral("Hello rich"), rtf, "rtf");
    const ClipItem web = h.store(ClipType::html, QStringLiteral("Hello html"), html, "html");
    // The picture is stored from its PNG bytes with no plain text, while imageFile and video below
    // are media clips stored by file path.
    const ClipItem picture = h.store(ClipType::media, std::nullopt, png, "png");
    const ClipItem document = h.store(ClipType::document, documentPath);
    const ClipItem imageFile = h.store(ClipType::media, imageFilePath);
    const ClipItem video = h.store(ClipType::media, videoPath);

    monitor->paste(text);
    QStringList targets = clipboardTargets();
    EXPECT_TRUE(hasTextTargets(targets)) << targets.join(' ').toStdString();
    // A plain text clip offers only the text targets, none of the formats the other kinds use.
    for (const QString other : { "text/rtf", "text/html", "image/png", "text/uri-list" })
        EXPECT_FALSE(targets.contains(other)) << other.toStdString();
    EXPECT_EQ(clipboardData("UTF8_STRING").output, "plain words");

    monitor->paste(rich);
    targets = clipboardTargets();
    EXPECT_TRUE(hasTextTargets(targets));
    EXPECT_TRUE(targets.contains("text/rtf"));
    EXPECT_EQ(clipboardData("text/rtf").output, rtf);
    EXPECT_EQ(clipboardData("UTF8_STRING").output, "Hello rich");

    monitor->paste(web);
    targets = clipboardTargets();
    EXPECT_TRUE(hasTextTargets(targets));
    EXPECT_EQ(clipboardData("text/html").output, html);
    EXPECT_FALSE(targets.contains("text/rtf"));

    monitor->paste(picture);
    targets = clipboardTargets();
    EXPECT_EQ(clipboardData("image/png").output, png);
    // Pixel data alone: a picture clip offers no text targets.
    EXPECT_FALSE(hasTextTargets(targets)) << targets.join(' ').toStdString();

    monitor->paste(document);
    targets = clipboardTargets();
    EXPECT_EQ(QUrl(QString::fromUtf8(clipboardData("text/uri-list").output).trimmed()),
        QUrl::fromLocalFile(documentPath));
    // A document goes out twice: as a file URI in text/uri-list and as its bare path in
    // UTF8_STRING.
    EXPECT_EQ(clipboardData("UTF8_STRING").output, documentPath.toUtf8());

    // An image file goes back as its picture, not as the file.
    monitor->paste(imageFile);
    targets = clipboardTargets();
    EXPECT_FALSE(targets.contains("text/uri-list")) << targets.join(' ').toStdString();
    // The 5×7 size matches the picture file on disk, not the 12×8 bytes pasted earlier, so the
    // file's own image was sent.
    EXPECT_EQ(QImage::fromData(clipboardData("image/png").output).size(), QSize(5, 7));

    monitor->paste(video);
    targets = clipboardTargets();
    EXPECT_EQ(QUrl(QString::fromUtf8(clipboardData("text/uri-list").output).trimmed()),
        QUrl::fromLocalFile(videoPath));
    // A non-image file stays a file reference, with no picture target.
    EXPECT_FALSE(targets.contains("image/png"));

    // Nothing of the program's own writes is captured by the polls that follow.
    const int rowsAfterPastes = h.rows().size();
    // With consecutive dedup off, any capture of these seven writes would show up as extra rows.
    ASSERT_TRUE(h.advancePolls());
    EXPECT_EQ(h.rows().size(), rowsAfterPastes);
    // CountingKeystrokes only counts the paste keystrokes it is asked to send.
    EXPECT_EQ(keystrokes.count, 0) << "auto paste is off by default";
}

TEST_F(ClipboardMonitorPasteTest, PastingAnOlderClipAddsACopyOnTopWithItsOwnPayload)
{
    // The three rows are spaced one second apart, starting 100 seconds back. That fixes their
    // order, and a copy stamped at paste time falls above all of them.
    const double t = ClipItem::now() - 100;
    const ClipItem oldest = h.store(ClipType::media, std::nullopt,
        pngfixtures::solidPng({ 4, 4 }, qRgb(9, 9, 9), QImage::Format_ARGB32), "png", t);
    const ClipItem middle = h.store(ClipType::text, QStringLiteral("middle"), {}, {}, t + 1);
    const ClipItem newest = h.store(ClipType::text, QStringLiteral("newest"), {}, {}, t + 2);
    // refresh loads the stored rows into the monitor's list, which clips().first() is checked
    // against below.
    monitor->refresh();

    // The newest clip is already on top: nothing is added.
    monitor->paste(newest);
    EXPECT_EQ(h.rows().size(), 3);

    monitor->paste(oldest);
    const QList<ClipItem> rows = h.rows();
    ASSERT_EQ(rows.size(), 4);
    const ClipItem copy = rows.first();
    EXPECT_NE(copy.id, oldest.id);
    // New ids are compared in upper case, so a copy's id must already be in that form.
    EXPECT_EQ(copy.id, copy.id.toUpper());
    EXPECT_EQ(copy.contentHash, oldest.contentHash);
    EXPECT_EQ(copy.type, ClipType::media);
    EXPECT_GT(copy.createdAt, newest.createdAt);
    ASSERT_TRUE(copy.payloadPath);
    // The copy owns a payload named after its own id, byte for byte the same as the original's, so
    // later deleting either one leaves the other's file.
    EXPECT_EQ(*copy.payloadPath, h.payloadsDirectory() + "/" + copy.id + ".png");
    EXPECT_EQ(readAll(*copy.payloadPath), readAll(*oldest.payloadPath));
    EXPECT_EQ(rows.last(), oldest) << "the pasted entry itself stays where it was";
    EXPECT_EQ(monitor->clips().first().id, copy.id);
    EXPECT_FALSE(monitor->bannerMessage());

    monitor->paste(middle);
    ASSERT_EQ(h.rows().size(), 5);

    // A copy that cannot be saved is reported, and leaves no file behind.
    h.sql("CREATE TRIGGER refuse_insert BEFORE INSERT ON clips BEGIN SELECT RAISE(ABORT, 'no'); "
          "END;");
    // The trigger above makes every insert into clips abort. Comparing the file list before and
    // after shows that the payload written for the copy does not survive the failed insert.
    const QStringList filesBefore = h.payloadFiles();
    monitor->paste(oldest);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(monitor->bannerMessage(), QStringLiteral("Pasted, but failed to move item to top."));
    EXPECT_EQ(h.payloadFiles(), filesBefore);
    EXPECT_EQ(h.rows().size(), 5);
    // Only the move to the top failed; the clipboard still holds the 4×4 picture.
    EXPECT_EQ(QImage::fromData(clipboardData("image/png").output).size(), QSize(4, 4))
        << "the paste itself stands";
}

// The data folder moved (mv ~/.local/share/Vellisent elsewhere, another VELLISENT_DATA_DIR):
// rows still name their files at the old place. The start keeps those files, the list shows the
// pictures, and they paste back to another client; the rows stay as they were stored.
TEST_F(ClipboardMonitorPasteTest, PicturesOfAMovedDataFolderStayShowAndPasteBack)
{
    // The fixture's monitor is dropped first, so the rows and files below are in place before a
    // new monitor's start runs over them.
    h.monitor.reset();
    // Rows will name this folder, while the files themselves sit in the current payloads directory
    // under the same id-based names.
    const QString oldFolder = QStringLiteral("/home/someone/.local/share/Vellisent/payloads/");
    const QByteArray png
        = pngfixtures::solidPng({ 6, 4 }, qRgb(20, 90, 160), QImage::Format_ARGB32);
    const QByteArray html = "<p>moved <b>too</b></p>";
    const QString pictureId = ClipItem::newId();
    const QString pageId = ClipItem::newId();
    QDir().mkpath(h.payloadsDirectory());
    writeFile(h.payloadsDirectory() + "/" + pictureId + ".png", png);
    writeFile(h.payloadsDirectory() + "/" + pageId + ".html", html);
    // A file named like a clip payload that no row refers to; start deletes it.
    const QString orphan = h.payloadsDirectory() + "/" + ClipItem::newId() + ".png";
    writeFile(orphan, "no row names it");
    const double t = ClipItem::now() - 100;
    // The rows go in directly, with payload_path in the old folder and content_hash computed by
    // ClipboardParser::hash over the same bytes. Times are written with three decimals so the
    // three rows sort picture, page, newest.
    h.sql(QStringLiteral("INSERT INTO clips (id, created_at, type, plain_text, payload_path, "
                         "content_hash) VALUES "
                         "('%1', %2, 'media', NULL, '%3%1.png', '%4'), "
                         "('%5', %6, 'html', 'moved too', '%3%5.html', '%7'), "
                         "('%8', %9, 'text', 'newest', NULL, '%10');")
              .arg(pictureId, QString::number(t, 'f', 3), oldFolder, ClipboardParser::hash(png),
                  pageId, QString::number(t + 1, 'f', 3), ClipboardParser::hash(html),
                  ClipItem::newId(), QString::number(t + 2, 'f', 3))
              .arg(ClipboardParser::hash("newest")));

    monitor = &h.create(clipboard, activeWindow, keystrokes);
    monitor->start();
    EXPECT_FALSE(QFileInfo::exists(orphan));
    EXPECT_EQ(readAll(h.payloadsDirectory() + "/" + pictureId + ".png"), png);
    EXPECT_EQ(readAll(h.payloadsDirectory() + "/" + pageId + ".html"), html);

    // Newest first, so the picture is at index 2 and the page at index 1.
    ASSERT_TRUE(runUntil([&] { return monitor->clips().size() == 3; }, 30000));
    const ClipItem picture = monitor->clips().at(2);
    ASSERT_EQ(picture.id, pictureId);
    // The listed item points at the current folder, while its stored row keeps the old path, as
    // index 4 below shows.
    EXPECT_EQ(picture.payloadPath, h.payloadsDirectory() + "/" + pictureId + ".png");
    // The title is built from the picture's 6×4 dimensions.
    EXPECT_EQ(picture.title(), QStringLiteral("Image 6\u00D74"));

    const ClipItem page = monitor->clips().at(1);
    ASSERT_EQ(page.id, pageId);
    EXPECT_EQ(page.payloadPath, h.payloadsDirectory() + "/" + pageId + ".html");

    monitor->paste(picture);
    EXPECT_EQ(clipboardData("image/png").output, png);
    // Settling between the pastes lets the picture's copy be saved before the page is pasted.
    ASSERT_TRUE(h.settle());
    monitor->paste(page);
    EXPECT_EQ(clipboardData("text/html").output, html);

    // Each paste copy got a file of its own here; the stored rows still say where they were.
    const QList<ClipItem> rows = h.rows();
    // Newest first: the page copy, the picture copy, the text row, then the two original rows.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(readAll(*rows.at(1).payloadPath), png);
    EXPECT_EQ(*rows.at(1).payloadPath, h.payloadsDirectory() + "/" + rows.at(1).id + ".png");
    EXPECT_EQ(*rows.at(0).payloadPath, h.payloadsDirectory() + "/" + rows.at(0).id + ".html");
    EXPECT_EQ(rows.at(4).payloadPath, oldFolder + pictureId + ".png");
    EXPECT_EQ(rows.at(3).payloadPath, oldFolder + pageId + ".html");

    // A row of the old place takes its file here with it when it goes.
    monitor->setFilter(ClipFilter::media);
    monitor->clearCurrentFilter();
    ASSERT_TRUE(h.settle());
    EXPECT_FALSE(QFileInfo::exists(h.payloadsDirectory() + "/" + pictureId + ".png"));
    EXPECT_EQ(readAll(h.payloadsDirectory() + "/" + pageId + ".html"), html);
}

TEST_F(ClipboardMonitorPasteTest, UnwritableClipLeavesTheClipboardEmptyAndAddsNoCopy)
{
    // Auto paste is on so the keystroke count below can be checked.
    h.settings.setAutoPasteEnabled(true);
    h.copyTextExternally(clipboard, QStringLiteral("someone else's"));
    // An external copy is captured first, giving the clipboard content that the failed paste must
    // clear.
    ASSERT_TRUE(h.waitForRows(1));
    const ClipItem picture = h.store(ClipType::media, std::nullopt,
        pngfixtures::solidPng({ 3, 3 }, qRgb(0, 0, 0), QImage::Format_ARGB32), "png",
        ClipItem::now() - 50);
    // With its payload gone, the picture has nothing to write.
    QFile::remove(*picture.payloadPath);

    monitor->paste(picture);
    EXPECT_FALSE(clipboardTargets().contains("UTF8_STRING"));
    EXPECT_TRUE(clipboardData("UTF8_STRING").output.isEmpty()) << "the earlier content is gone";
    // Still the captured row and the picture: no copy is put on top.
    EXPECT_EQ(h.rows().size(), 2);
    EXPECT_EQ(keystrokes.count, 1) << "the keystroke goes out even when nothing was written";
    // An empty clipboard after the failed paste is not taken in as a new row either.
    ASSERT_TRUE(h.advancePolls());
    EXPECT_EQ(h.rows().size(), 2);
}

// Dedup is on, so a copy that matches the newest row adds nothing.
TEST_F(ClipboardMonitorPasteTest, AfterAPasteTheSameContentCopiedAgainCountsAsADuplicate)
{
    h.settings.setDedupConsecutiveEnabled(true);
    const ClipItem older
        = h.store(ClipType::text, QStringLiteral("again"), {}, {}, ClipItem::now() - 10);
    h.store(ClipType::text, QStringLiteral("newer"));
    monitor->paste(older);
    // The paste put a row holding "again" on top of the two stored ones.
    ASSERT_EQ(h.rows().size(), 3);

    h.copyTextExternally(clipboard, QStringLiteral("again"));
    ASSERT_TRUE(h.advancePolls());
    EXPECT_EQ(h.rows().size(), 3);
}

// This test uses the real keystroke sender and a helper window that records the text pasted into
// it; that window must be active and focused before the paste.
TEST(ClipboardMonitorAutoPasteTest, AutoPasteTypesTheClipIntoTheFocusedWindowOnce)
{
    MonitorHarness h;
    X11Clipboard clipboard;
    X11ActiveWindow activeWindow;
    X11KeystrokeSender keystrokes;
    h.settings.setAutoPasteEnabled(true);
    auto& monitor = h.create(clipboard, activeWindow, keystrokes);
    monitor.start();

    HelperWindow helper({ "--title", "Target" });
    const quint32 window = helper.waitUntilReady();
    // waitUntilReady yields 0 when the helper window never appeared.
    ASSERT_NE(window, 0u);
    activeWindow.activateWindow(window);
    ASSERT_TRUE(runUntil([&] { return activeWindow.activeWindowId() == window; }, 30000));
    ASSERT_TRUE(helper.waitUntilFocused());

    const ClipItem hello = h.store(ClipType::text, QStringLiteral("hello"));
    monitor.paste(hello);

    ASSERT_TRUE(runUntil([&] { return helper.texts().contains("hello"); }, 30000))
        << helper.texts().join('|').toStdString();
    // A key typed after the paste lands behind any second paste keystroke the program sent.
    QProcess::execute(QStringLiteral("xdotool"), { "type", "!" });
    ASSERT_TRUE(runUntil([&] { return helper.texts().contains("hello!"); }, 30000))
        << helper.texts().join('|').toStdString();
    // The whole list is compared, so any text beyond the one paste and the typed key fails the
    // test.
    EXPECT_EQ(helper.texts(), (QStringList { "hello", "hello!" }));
}

TEST_F(ClipboardMonitorPasteTest, EditingReplacesTextOnlyOfTextClipsThatStillExist)
{
    h.settings.setDedupConsecutiveEnabled(true);
    // Timestamps at -3 and -2 seconds and now give the newest-first order newest, edited, rich.
    const ClipItem rich = h.store(
        ClipType::rtf, QStringLiteral("rich"), "{\\rtf1 rich}", "rtf", ClipItem::now() - 3);
    const ClipItem edited
        = h.store(ClipType::text, QStringLiteral("typo"), {}, {}, ClipItem::now() - 2);
    const ClipItem newest = h.store(ClipType::text, QStringLiteral("newest text"));

    // The rtf clip is refused, and its row, the oldest and so last, is left unchanged.
    monitor->updateTextClip(rich, QStringLiteral("changed"));
    EXPECT_EQ(monitor->bannerMessage(), QStringLiteral("Only text clips can be edited."));
    EXPECT_EQ(h.rows().last(), rich);

    // Edited to the newest clip's text: a later copy of that text is a duplicate.
    monitor->updateTextClip(edited, QStringLiteral("newest text"));
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(monitor->bannerMessage(), QStringLiteral("Text clip saved."));
    const QList<ClipItem> rows = h.rows();
    ASSERT_EQ(rows.size(), 3);
    // Editing keeps the row's id and createdAt and replaces only its text and hash, so the row
    // stays at index 1 rather than moving to the top.
    EXPECT_EQ(rows[1].id, edited.id);
    EXPECT_EQ(rows[1].plainText, QStringLiteral("newest text"));
    EXPECT_EQ(rows[1].createdAt, edited.createdAt);
    EXPECT_EQ(rows[1].contentHash, ClipboardParser::hash("newest text"));
    h.copyTextExternally(clipboard, QStringLiteral("newest text"));
    ASSERT_TRUE(h.advancePolls());
    EXPECT_EQ(h.rows().size(), 3);

    // The clip went away while it was being edited: nothing is claimed.
    h.sql(QString("DELETE FROM clips WHERE id = '%1';").arg(newest.id));
    // The row was deleted behind the monitor's back, so the update matches nothing and is reported
    // as a failure. The two remaining rows are edited and rich.
    monitor->updateTextClip(newest, QStringLiteral("too late"));
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(monitor->bannerMessage(), QStringLiteral("Failed to save text clip."));
    EXPECT_EQ(h.rows().size(), 2);

    // An empty text is stored as it is.
    monitor->updateTextClip(edited, QString());
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(monitor->bannerMessage(), QStringLiteral("Text clip saved."));
    // value_or with a marker tells a stored empty text apart from a missing one: the text is kept
    // empty, not dropped.
    EXPECT_EQ(h.rows().first().plainText.value_or("absent"), QString());
    EXPECT_EQ(h.rows().first().contentHash, ClipboardParser::hash(QByteArray()));
}

TEST_F(ClipboardMonitorPasteTest, ClearingRemovesRowsAndFilesOnlyWhenTheDeleteSucceeded)
{
    const ClipItem picture = h.store(ClipType::media, std::nullopt,
        pngfixtures::solidPng({ 2, 2 }, qRgb(1, 1, 1), QImage::Format_ARGB32), "png");
    const ClipItem rich = h.store(ClipType::rtf, QStringLiteral("rich"), "{\\rtf1 rich}", "rtf");
    h.store(ClipType::text, QStringLiteral("foo text"));
    // A media clip stored by a path that was never written, so it has no payload. Only the picture
    // and the rich clip own files, hence the count of 2 below.
    h.store(ClipType::media, h.dir.path() + "/movie.mov");
    // The spy is armed before the search and filter change so that the refreshed list's signal is
    // not missed.
    QSignalSpy listed(monitor, &ClipboardMonitorService::clipsChanged);
    monitor->setSearchText(QStringLiteral("foo"));
    monitor->setFilter(ClipFilter::media);
    ASSERT_TRUE(listed.wait(10000)) << "the search's clips arrive";
    EXPECT_TRUE(monitor->clips().isEmpty()) << "no media clip matches the search";

    // A refused DELETE: nothing is claimed and no file goes.
    h.sql("CREATE TRIGGER refuse_delete BEFORE DELETE ON clips BEGIN SELECT RAISE(ABORT, 'no'); "
          "END;");
    // All three clear paths are tried while deletes are refused: media only, then everything
    // through the filter, then clearHistory.
    monitor->clearCurrentFilter();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(monitor->bannerMessage(), QStringLiteral("Failed to clear clipboard history."));
    EXPECT_EQ(h.rows().size(), 4);
    EXPECT_TRUE(QFile::exists(*picture.payloadPath));
    monitor->setFilter(ClipFilter::all);
    monitor->clearCurrentFilter();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(monitor->bannerMessage(), QStringLiteral("Failed to clear clipboard history."));
    EXPECT_EQ(h.payloadFiles().size(), 2);
    // The banner is reset before each attempt, so the message checked comes from that attempt
    // alone.
    monitor->setBannerMessage(std::nullopt);
    monitor->clearHistory();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(monitor->bannerMessage(), QStringLiteral("Failed to clear clipboard history."));
    EXPECT_EQ(h.payloadFiles().size(), 2);
    h.sql("DROP TRIGGER refuse_delete;");

    // The search plays no part: every media clip goes, with its payload.
    monitor->setFilter(ClipFilter::media);
    monitor->clearCurrentFilter();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(monitor->bannerMessage(), QStringLiteral("Cleared media clips."));
    // The rich clip and the text clip remain, and the rich clip's payload is untouched.
    EXPECT_EQ(h.rows().size(), 2);
    EXPECT_FALSE(QFile::exists(*picture.payloadPath));
    EXPECT_TRUE(QFile::exists(*rich.payloadPath));

    // Clearing everything takes every file the program wrote, strays of its own included, and
    // says nothing; a file it did not write stays.
    writeFile(h.payloadsDirectory() + "/" + ClipItem::newId() + ".png", "own stray");
    // A file whose name is not id-shaped, unlike the stray written just above.
    writeFile(h.payloadsDirectory() + "/notes.txt", "the user's");
    monitor->setBannerMessage(std::nullopt);
    monitor->clearHistory();
    ASSERT_TRUE(h.settle());
    EXPECT_FALSE(monitor->bannerMessage());
    EXPECT_TRUE(h.rows().isEmpty());
    EXPECT_TRUE(monitor->clips().isEmpty());
    // Hidden entries are listed too, so no leftover of any kind passes unnoticed.
    EXPECT_EQ(QDir(h.payloadsDirectory())
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { "notes.txt" });

    // The clipboard content of that moment is not taken in again.
    ASSERT_TRUE(h.advancePolls());
    // The clipboard still holds what it held before the clear, yet polling adds no row for it.
    EXPECT_TRUE(h.rows().isEmpty());

    h.store(ClipType::text, QStringLiteral("one"));
    monitor->setFilter(ClipFilter::all);
    monitor->clearCurrentFilter();
    ASSERT_TRUE(h.settle());
    // Clearing through the all filter reports what it did, unlike clearHistory, which stayed
    // silent above.
    EXPECT_EQ(monitor->bannerMessage(), QStringLiteral("Cleared all clipboard history."));
    EXPECT_TRUE(h.rows().isEmpty());
}

} // namespace
