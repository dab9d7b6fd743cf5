#include "Platform/X11Clipboard.h"

#include "Support/ClipboardOwners.h"
#include "Support/ClipboardReads.h"
#include "Support/EarlierSelectionNotices.h"

#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

// Every test here talks to the real X server of the test wrapper; the other side of the
// clipboard is always a separate process (the clipboard-owner tool or xclip), so selection
// conversions, TARGETS negotiation and the server's owner-change notices are real.

namespace {

class X11ClipboardTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        m_owners.stopAll();
        // The server's notice of the owner's exit arrives now rather than in the next test.
        EXPECT_TRUE(earlierSelectionNoticesArrived());
    }

    // clipboard-owner with the given arguments, once it owns CLIPBOARD and this program's
    // clipboard has noticed (its count moved).
    QProcess* startOwner(X11Clipboard& clipboard, const QStringList& arguments)
    {
        return m_owners.start(clipboard, arguments);
    }

    // Runs xclip to completion without blocking the event loop, so this program can serve
    // the selection while xclip reads it.
    struct XclipResult
    {
        int exitCode = -1;
        QByteArray output;
    };
    XclipResult runXclip(const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), arguments);
        EXPECT_TRUE(xclip.waitForStarted(5000));
        if (!input.isNull()) {
            xclip.write(input);
            xclip.closeWriteChannel();
        }
        EXPECT_TRUE(runUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
        return { xclip.exitStatus() == QProcess::NormalExit ? xclip.exitCode() : -1,
            xclip.readAllStandardOutput() };
    }

    // What a read through the clipboard's reader thread finds.
    static QStringList formatsOf(X11Clipboard& clipboard)
    {
        return readThrough<QStringList>(clipboard, [](const ClipboardSource& source) {
            return source.formats();
        }).value_or(QStringList { "(read did not finish)" });
    }
    static QByteArray dataOf(X11Clipboard& clipboard, const QString& mimeType)
    {
        return readThrough<QByteArray>(clipboard, [mimeType](const ClipboardSource& source) {
            return source.data(mimeType);
        }).value_or("(read did not finish)");
    }

    static std::unique_ptr<QMimeData> textContent(const QString& text)
    {
        auto content = std::make_unique<QMimeData>();
        content->setText(text);
        return content;
    }

    ClipboardOwners m_owners;
};

} // namespace

TEST_F(X11ClipboardTest, AnotherClientsCopyIsCountedAndReadInEveryFormat)
{
    X11Clipboard clipboard;
    startOwner(clipboard,
        { "--text", "text/plain=plain words", "--text", "text/html=<b>bold</b> words", "--text",
            "text/rtf={\\rtf1 rich}" });

    const QStringList formats = formatsOf(clipboard);
    EXPECT_TRUE(formats.contains("text/plain")) << formats.join(", ").toStdString();
    EXPECT_TRUE(formats.contains("text/html"));
    EXPECT_TRUE(formats.contains("text/rtf"));
    EXPECT_EQ(dataOf(clipboard, "text/html"), QByteArray("<b>bold</b> words"));
    EXPECT_EQ(dataOf(clipboard, "text/rtf"), QByteArray("{\\rtf1 rich}"));
    EXPECT_EQ(dataOf(clipboard, "text/plain"), QByteArray("plain words"));
    EXPECT_TRUE(dataOf(clipboard, "image/png").isEmpty());
}

TEST_F(X11ClipboardTest, EachForeignCopyCountsEvenWithTheSameContent)
{
    X11Clipboard clipboard;
    QProcess* first = startOwner(clipboard, { "--text", "text/plain=same" });
    const quint64 afterFirst = clipboard.changeCount();

    startOwner(clipboard, { "--text", "text/plain=same" });
    EXPECT_GT(clipboard.changeCount(), afterFirst);
    EXPECT_TRUE(first->waitForFinished(5000))
        << "the first owner should notice it lost the selection";
    EXPECT_EQ(dataOf(clipboard, "text/plain"), QByteArray("same"));

    // xclip, a different kind of owner, is counted the same way.
    const quint64 beforeXclip = clipboard.changeCount();
    EXPECT_EQ(runXclip({ "-selection", "clipboard", "-i" }, "from xclip").exitCode, 0);
    EXPECT_TRUE(runUntil([&] { return clipboard.changeCount() > beforeXclip; }, 30000));
    EXPECT_EQ(dataOf(clipboard, "text/plain"), QByteArray("from xclip"));
}

TEST_F(X11ClipboardTest, OwnWriteIsCountedOnceBeforeSetContentReturns)
{
    X11Clipboard clipboard;
    QProcess* owner = startOwner(clipboard, { "--text", "text/plain=theirs" });

    const quint64 before = clipboard.changeCount();
    QSignalSpy changes(&clipboard, &X11Clipboard::changeCountChanged);
    clipboard.setContent(textContent(QStringLiteral("mine")));
    EXPECT_EQ(clipboard.changeCount(), before + 1);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toULongLong(), before + 1);

    // Neither the server's notice of our ownership nor the old owner's exit counts again.
    EXPECT_TRUE(runUntil([&] { return owner->state() == QProcess::NotRunning; }, 5000));
    ASSERT_TRUE(earlierSelectionNoticesArrived());
    EXPECT_EQ(clipboard.changeCount(), before + 1);

    // Qt offers its string also under X11's own names; nothing but the string is offered.
    for (const QString& format : formatsOf(clipboard))
        EXPECT_TRUE(!format.contains('/') || format == "text/plain") << qPrintable(format);
    EXPECT_EQ(dataOf(clipboard, "text/plain"), QByteArray("mine"));
    const XclipResult read = runXclip({ "-selection", "clipboard", "-o" });
    EXPECT_EQ(read.exitCode, 0);
    EXPECT_EQ(read.output, QByteArray("mine"));

    // Serving another client's read is no change either.
    ASSERT_TRUE(earlierSelectionNoticesArrived());
    EXPECT_EQ(clipboard.changeCount(), before + 1);

    // A second write in a row: again exactly one.
    clipboard.setContent(textContent(QStringLiteral("mine again")));
    EXPECT_EQ(clipboard.changeCount(), before + 2);
    ASSERT_TRUE(earlierSelectionNoticesArrived());
    EXPECT_EQ(clipboard.changeCount(), before + 2);
}

TEST_F(X11ClipboardTest, ClearingEmptiesTheClipboardAndCountsOnce)
{
    for (const bool nullContent : { true, false }) {
        SCOPED_TRACE(nullContent ? "null content" : "content without formats");
        X11Clipboard clipboard;
        startOwner(clipboard, { "--text", "text/plain=theirs" });

        const quint64 before = clipboard.changeCount();
        clipboard.setContent(nullContent ? nullptr : std::make_unique<QMimeData>());
        EXPECT_EQ(clipboard.changeCount(), before + 1);
        ASSERT_TRUE(earlierSelectionNoticesArrived());
        EXPECT_EQ(clipboard.changeCount(), before + 1);

        // Other clients find nothing to paste: no data targets, no bytes.
        EXPECT_TRUE(formatsOf(clipboard).isEmpty());
        const XclipResult targets = runXclip({ "-selection", "clipboard", "-o", "-t", "TARGETS" });
        for (const char* target : { "UTF8_STRING", "STRING", "TEXT", "text/plain" })
            EXPECT_FALSE(targets.output.split('\n').contains(target)) << target;
        EXPECT_TRUE(runXclip({ "-selection", "clipboard", "-o" }).output.isEmpty());
    }
}

TEST_F(X11ClipboardTest, OwnerExitLeavesAnEmptyClipboardAndCounts)
{
    X11Clipboard clipboard;
    QProcess* owner = startOwner(clipboard, { "--text", "text/plain=short-lived" });
    const quint64 before = clipboard.changeCount();

    owner->kill();
    owner->waitForFinished(5000);
    EXPECT_TRUE(runUntil([&] { return clipboard.changeCount() > before; }, 30000));
    EXPECT_TRUE(formatsOf(clipboard).isEmpty());
    EXPECT_TRUE(dataOf(clipboard, "text/plain").isEmpty());
}

TEST_F(X11ClipboardTest, PrimarySelectionIsNotTheClipboard)
{
    X11Clipboard clipboard;
    startOwner(clipboard, { "--text", "text/plain=clipboard text" });
    const quint64 before = clipboard.changeCount();

    EXPECT_EQ(runXclip({ "-selection", "primary", "-i" }, "selected text").exitCode, 0);
    ASSERT_TRUE(earlierSelectionNoticesArrived());
    EXPECT_EQ(clipboard.changeCount(), before);
    EXPECT_EQ(dataOf(clipboard, "text/plain"), QByteArray("clipboard text"));
}

TEST_F(X11ClipboardTest, OwnContentIsServedToOtherClientsInEveryFormat)
{
    X11Clipboard clipboard;
    auto content = std::make_unique<QMimeData>();
    content->setText(QStringLiteral("Grüße"));
    content->setData(QStringLiteral("text/rtf"), "{\\rtf1 Gr\\'fc\\'dfe}");
    content->setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf")) });
    clipboard.setContent(std::move(content));

    EXPECT_EQ(
        runXclip({ "-selection", "clipboard", "-o" }).output, QStringLiteral("Grüße").toUtf8());
    EXPECT_EQ(runXclip({ "-selection", "clipboard", "-o", "-t", "text/rtf" }).output,
        QByteArray("{\\rtf1 Gr\\'fc\\'dfe}"));
    EXPECT_EQ(runXclip({ "-selection", "clipboard", "-o", "-t", "text/uri-list" }).output.trimmed(),
        QByteArray("file:///tmp/report.pdf"));
}
