#include "ClipboardMonitorTestSupport.h"
#include "Platform/X11ActiveWindow.h"
#include "Platform/X11Clipboard.h"
#include "Platform/X11KeystrokeSender.h"
#include "Support/HostilePictures.h"
#include "Support/PeakMemory.h"
#include "Support/PngFixtures.h"
#include "Support/RunUntil.h"
#include "Support/StallMeter.h"

#include <QImage>

// Owners that hang, dribble, crash, change hands or offer far too much, each a separate
// process: whatever they do, the GUI thread's event loop keeps running, and what is stored is
// what the owner that was really there offered.

using namespace monitortest;

namespace {

class ClipboardCaptureHostileOwnerTest : public ::testing::Test
{
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    QTemporaryDir files;
    MonitorHarness h;
    X11Clipboard clipboard;
    X11ActiveWindow activeWindow;
    X11KeystrokeSender keystrokes;
};

} // namespace

TEST_F(ClipboardCaptureHostileOwnerTest, EveryOwnerKeepsTheGuiRunningAndStoresWhatWasOffered)
{
    QString html = QStringLiteral("<p>");
    for (int i = 0; i < 8000; ++i)
        html += QStringLiteral("word%1 ").arg(i);
    html += QStringLiteral("</p>");
    const QByteArray htmlBytes = html.toUtf8();
    QImage big(8000, 8000, QImage::Format_RGB32);
    big.fill(qRgb(40, 90, 160));
    const QByteArray bigPng = pngfixtures::encoded(big);

    struct Case
    {
        const char* name;
        QString tool;
        QStringList arguments;
        // Another owner that takes the clipboard once the first is being read (empty: none).
        QString takeoverText;
        // What must be stored: the kind and the exact payload or text; nothing at all when
        // `stored` is false.
        bool stored = false;
        // Reads of the change that come back before the owner is done with (a change that
        // yields nothing is read five times).
        int reads = 1;
        ClipType type = ClipType::text;
        QByteArray payload;
        std::optional<QString> text;
        std::optional<QString> banner;
    };
    const QString hostile = QStringLiteral("hostile-clipboard-owner");
    const Case cases[] = {
        { "answers TARGETS but never the data", hostile,
            { "--mode", "silent", "--type", "text/plain" }, {}, false, 5 },
        { "answers slowly in INCR pieces", hostile,
            { "--mode", "incr", "--type", "text/html", "--file", write("page.html", htmlBytes),
                "--chunk", "8192", "--delay-ms", "20" },
            {}, true, 1, ClipType::html, htmlBytes },
        { "exits in the middle of a transfer", hostile,
            { "--mode", "exit-mid", "--type", "text/plain", "--size", "500000", "--chunk", "4096" },
            {}, false, 5 },
        { "loses the clipboard to another owner during the read", hostile,
            { "--mode", "incr", "--type", "text/html", "--file", write("slow.html", htmlBytes),
                "--chunk", "4096", "--delay-ms", "100" },
            QStringLiteral("the new owner's text"), true, 1, ClipType::text, {},
            QStringLiteral("the new owner's text") },
        { "offers 100 MB", hostile,
            { "--mode", "incr", "--type", "text/plain", "--size", "104857600", "--chunk",
                "1048576" },
            {}, false, 5 },
        { "offers a PNG header of 30000x30000", QStringLiteral("clipboard-owner"),
            { "--format",
                "image/png=" + write("bomb.png", hostilepictures::pngClaiming(30000, 30000)) },
            {}, false, 1, ClipType::media, {}, std::nullopt,
            QStringLiteral("Picture too large to keep (30000×30000).") },
        { "offers an 8000x8000 PNG", QStringLiteral("clipboard-owner"),
            { "--format", "image/png=" + write("big.png", bigPng) }, {}, true, 1, ClipType::media,
            bigPng },
        { "marks a password as secret", QStringLiteral("clipboard-owner"),
            { "--text", "x-kde-passwordManagerHint=secret", "--text", "text/plain=hunter2" } },
    };

    auto& monitor = h.create(clipboard, activeWindow, keystrokes);
    monitor.start();
    int rowsBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        monitor.setBannerMessage(std::nullopt);
        int reads = 0;
        const auto counting = QObject::connect(
            &monitor, &ClipboardMonitorService::clipboardReadFinished, [&] { ++reads; });
        QProcess* owner = h.owners.start(c.tool, clipboard, c.arguments);
        QByteArray told;
        const auto requested = [&] {
            told += owner->readAllStandardOutput();
            return told.contains("request");
        };
        // The first read is under way from the owner's first request (or, for an owner that
        // does not say, from its start) to its end. Owners that hold the read (to its deadline,
        // or with a slow transfer) and the big picture's decode leave the GUI thread turning all
        // the while; read or decoded on the GUI thread, the read would be over before the
        // loop turned twice.
        const bool holdsTheRead = c.arguments.contains(QStringLiteral("silent"))
            || c.arguments.contains(QStringLiteral("--delay-ms")) || c.payload == bigPng;
        StallMeter meter;
        meter.watch([&] {
            return (c.tool != hostile || requested()) && reads == 0
                && h.rows().size() == rowsBefore;
        });
        if (!c.takeoverText.isEmpty()) {
            // Once the monitor's read of the first owner has begun, another program copies.
            ASSERT_TRUE(runUntil(requested, 10000));
            meter.pause();
            h.copyTextExternally(clipboard, c.takeoverText);
            meter.resume();
        }
        if (c.stored) {
            // The row, or this change's read back with a banner saying why there is none.
            ASSERT_TRUE(runUntil(
                [&] {
                    return h.rows().size() > rowsBefore
                        || (reads >= c.reads && monitor.bannerMessage().has_value());
                },
                60000));
            ASSERT_GT(h.rows().size(), rowsBefore)
                << qPrintable(monitor.bannerMessage().value_or(QString()));
        } else {
            ASSERT_TRUE(runUntil([&] { return reads >= c.reads; }, 30000));
        }
        if (holdsTheRead) {
            EXPECT_GE(meter.turnsWhileUnderWay(), 2) << "the GUI thread waited for the read";
        }
        meter.pause();
        QObject::disconnect(counting);

        // A later ordinary copy is captured: the monitor is not stuck on this owner.
        const QString after = QStringLiteral("after: ") + c.name;
        h.copyTextExternally(clipboard, after);
        ASSERT_TRUE(runUntil(
            [&] { return !h.rows().isEmpty() && h.rows().first().plainText == after; }, 30000));

        const QList<ClipItem> rows = h.rows();
        const QList<ClipItem> added = rows.mid(1, rows.size() - 1 - rowsBefore);
        if (c.stored) {
            ASSERT_EQ(added.size(), 1);
            const ClipItem& clip = added.first();
            EXPECT_EQ(clip.type, c.type);
            if (!c.payload.isNull()) {
                ASSERT_TRUE(clip.payloadPath.has_value());
                EXPECT_EQ(readAll(*clip.payloadPath), c.payload) << "stored as copied";
                EXPECT_EQ(clip.contentHash, ClipboardParser::hash(c.payload));
            }
            if (c.text) {
                EXPECT_EQ(clip.plainText, c.text);
            }
        } else {
            EXPECT_TRUE(added.isEmpty())
                << qPrintable(added.first().plainText.value_or("(no text)"));
        }
        if (c.banner) {
            EXPECT_EQ(monitor.bannerMessage(), c.banner);
        }
        // Every payload file belongs to a row.
        QStringList referenced;
        for (const ClipItem& row : rows) {
            if (row.payloadPath)
                referenced << QFileInfo(*row.payloadPath).fileName();
        }
        QStringList files = h.payloadFiles();
        files.sort();
        referenced.sort();
        EXPECT_EQ(files, referenced);
        rowsBefore = rows.size();
        h.owners.stopAll();
    }
}

namespace {

QStringList capturedWarnings;

void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        capturedWarnings << message;
}

} // namespace

// Hostile PNGs (chunks declaring gigabytes, bad checksums, a giant header, pixel data cut short,
// a compressed text inflating to 256 MB) offered by another process: the program's resident
// memory peaks no more than a small margin above where it was, a refused picture gets the
// too-large banner and log line, and the GUI thread keeps turning.
TEST_F(ClipboardCaptureHostileOwnerTest, HostilePicturesStayWithinTheirMemoryAndShowTheBanner)
{
    constexpr qint64 kMarginKiB = 64 * 1024;
    auto& monitor = h.create(clipboard, activeWindow, keystrokes);
    monitor.start();
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    int rowsBefore = 0;
    const auto cases = hostilepictures::hostilePngs(VELLISENT_TEST_SOURCE_DIR "/Utils/fixtures");
    for (const hostilepictures::HostilePng& c : cases) {
        SCOPED_TRACE(c.name);
        monitor.setBannerMessage(std::nullopt);
        capturedWarnings.clear();
        int reads = 0;
        const auto counting = QObject::connect(
            &monitor, &ClipboardMonitorService::clipboardReadFinished, [&] { ++reads; });
        const QString path = write(QStringLiteral("hostile.png"), c.bytes);
        h.owners.start("clipboard-owner", clipboard, { "--format", "image/png=" + path });
        ASSERT_TRUE(peakmemory::reset());
        const qint64 before = peakmemory::residentKiB();
        if (c.decodes) {
            ASSERT_TRUE(runUntil([&] { return h.rows().size() > rowsBefore; }, 30000));
        } else {
            // A refused picture is given up at once; one that does not decode after five reads.
            ASSERT_TRUE(runUntil([&] { return reads >= (c.tooLarge ? 1 : 5); }, 30000));
        }
        const qint64 grown = peakmemory::peakKiB() - before;
        QObject::disconnect(counting);
        EXPECT_LE(grown, kMarginKiB) << "resident memory peaked " << grown << " KiB higher";

        if (c.metadata) {
            // Refused for what it carries, not for its size.
            EXPECT_EQ(
                monitor.bannerMessage(), QStringLiteral("Picture metadata too large to keep."));
            EXPECT_TRUE(
                capturedWarnings.contains(QStringLiteral("Picture metadata too large to keep")))
                << qPrintable(capturedWarnings.join('\n'));
        } else if (c.tooLarge) {
            const QString size
                = QStringLiteral("%1×%2").arg(c.declared.width()).arg(c.declared.height());
            EXPECT_EQ(monitor.bannerMessage(), "Picture too large to keep (" + size + ").");
            EXPECT_TRUE(
                capturedWarnings.contains(QStringLiteral("Picture too large to keep (%1x%2)")
                                              .arg(c.declared.width())
                                              .arg(c.declared.height())))
                << qPrintable(capturedWarnings.join('\n'));
        } else {
            EXPECT_EQ(monitor.bannerMessage(), std::nullopt);
        }
        const QList<ClipItem> rows = h.rows();
        if (c.decodes) {
            ASSERT_EQ(rows.size(), rowsBefore + 1);
            ASSERT_TRUE(rows.first().payloadPath.has_value());
            EXPECT_EQ(readAll(*rows.first().payloadPath), c.bytes) << "kept as copied";
        } else {
            EXPECT_EQ(rows.size(), rowsBefore);
        }
        rowsBefore = int(rows.size());
        h.owners.stopAll();
    }
    qInstallMessageHandler(previous);
}

TEST_F(ClipboardCaptureHostileOwnerTest, ATwentyMegabyteTextIsStoredWholeWithoutHoldingTheGui)
{
    QByteArray text(20 * 1024 * 1024, 'x');
    for (qsizetype i = 0; i < text.size(); i += 4096)
        text[i] = char('a' + (i / 4096) % 26);
    const QString file = write(QStringLiteral("long.txt"), text);

    auto& monitor = h.create(clipboard, activeWindow, keystrokes);
    monitor.start();
    h.owners.start(
        QStringLiteral("clipboard-owner"), clipboard, { "--format", "text/plain=" + file });
    // From the owner's start to the row: 20 MB crossing the X server and written. Read or
    // written on the GUI thread, the row would be in before the loop turned twice.
    StallMeter meter;
    meter.watch([&] { return h.rows().isEmpty(); });
    ASSERT_TRUE(runUntil([&] { return h.rows().size() == 1; }, 60000));
    EXPECT_GE(meter.turnsWhileUnderWay(), 2) << "the GUI thread waited for the text";

    const ClipItem clip = h.rows().first();
    EXPECT_EQ(clip.type, ClipType::text);
    EXPECT_EQ(clip.contentHash, ClipboardParser::hash(text));
    EXPECT_EQ(monitor.repository().fullText(clip.id), QString::fromLatin1(text));
    EXPECT_FALSE(monitor.bannerMessage());
}
