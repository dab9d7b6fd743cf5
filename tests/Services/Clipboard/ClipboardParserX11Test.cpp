/*
 * Runs the parser's rules against a live X server. A separate process owns the clipboard: either a
 * clipboard-owner started through ClipboardOwners with one --format mime=file pair per
 * representation, or xclip for a single target. Each owning step waits until the clipboard's
 * change count rises, and parse() then reads on the clipboard's reader thread. TearDown stops the
 * owners and waits for the resulting change, and the files the owners serve live in the fixture's
 * temporary directory.
 */
#include "Platform/X11Clipboard.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Services/Clipboard/ClipboardParserFixtures.h"
#include "Support/ClipboardOwners.h"
#include "Support/ClipboardReads.h"
#include "Support/RunUntil.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using pngfixtures::encoded;
using namespace parserfixtures;

// The same rules against the real X server: a separate process owns the clipboard with
// several representations at once (clipboard-owner) or one (xclip).
class ClipboardParserX11Test : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The server's notice of the owner's exit arrives now rather than in the next test.
        const bool owning = m_lastOwner && m_lastOwner->state() != QProcess::NotRunning;
        // Read before stopping, so that the change the stop causes is the one counted.
        const quint64 before = m_clipboard.changeCount();
        m_owners.stopAll();
        if (owning) {
            EXPECT_TRUE(runUntil([&] { return m_clipboard.changeCount() > before; }, 10000));
        }
    }

    // Hands the clipboard to a new clipboard-owner offering the given files and waits until
    // this program has noticed the change.
    void own(const QList<QPair<QString, QString>>& formatsAndFiles)
    {
        QStringList arguments;
        for (const auto& [mime, file] : formatsAndFiles)
            arguments << QStringLiteral("--format") << mime + QLatin1Char('=') + file;
        m_lastOwner = m_owners.start(m_clipboard, arguments);
    }

    void ownWithXclip(const QString& mime, const QByteArray& bytes)
    {
        const quint64 before = m_clipboard.changeCount();
        // xclip's own process exits after forking the server that owns the selection, so TearDown
        // has no owner to track.
        m_lastOwner = nullptr;
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), { "-selection", "clipboard", "-t", mime, "-i" });
        ASSERT_TRUE(xclip.waitForStarted(5000));
        xclip.write(bytes);
        xclip.closeWriteChannel();
        // First the foreground xclip must exit, then this program must see the change of
        // ownership.
        ASSERT_TRUE(runUntil([&] { return xclip.state() == QProcess::NotRunning; }, 5000));
        ASSERT_TRUE(runUntil([&] { return m_clipboard.changeCount() > before; }, 5000));
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        // The QFile closes on return, so the bytes are on disk before an owner reads the path.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    std::optional<ParsedClip> parse(const QSet<QString>& ignored = {})
    {
        // Read as the monitor reads: on the clipboard's reader thread.
        const auto parsed = readThrough<std::optional<ParsedClip>>(
            m_clipboard, [ignored](const ClipboardSource& source) {
                return ClipboardParser().parse(source, ignored);
            });
        // An empty outer optional means the read did not finish; after reporting that, value_or
        // maps it to no clip.
        EXPECT_TRUE(parsed.has_value()) << "the read did not finish";
        return parsed.value_or(std::nullopt);
    }

    QTemporaryDir m_dir;
    X11Clipboard m_clipboard;
    ClipboardOwners m_owners;
    // Null when xclip owned last, or before any owner has started.
    QProcess* m_lastOwner = nullptr;
};

TEST_F(ClipboardParserX11Test, EachPrecedenceStepFromARealOwner)
{
    const QString pdf = write("notes.pdf", "%PDF-1.4");
    const QString uri = write("uri", QUrl::fromLocalFile(pdf).toEncoded() + "\r\n");
    const QString png = write("png", encoded(samplePicture(), "PNG"));
    const QString rtf = write("rtf", fixture("wordprocessor.rtf"));
    const QString html = write("html", fixture("browser-copy.html"));
    const QString text = write("text", "plain words");

    struct Case
    {
        const char* name;
        QList<QPair<QString, QString>> offered;
        ClipType type;
    };
    // These are the same steps as the in-memory precedence test, with each representation now
    // served from a file by a real owner.
    const QList<Case> cases {
        { "file",
            { { "text/plain", text }, { "text/html", html }, { "text/rtf", rtf },
                { "image/png", png }, { "text/uri-list", uri } },
            ClipType::document },
        { "picture",
            { { "text/plain", text }, { "text/html", html }, { "text/rtf", rtf },
                { "image/png", png } },
            ClipType::media },
        { "rich text", { { "text/plain", text }, { "text/html", html }, { "text/rtf", rtf } },
            ClipType::rtf },
        { "HTML", { { "text/plain", text }, { "text/html", html } }, ClipType::html },
        { "text", { { "text/plain", text } }, ClipType::text },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        own(c.offered);
        const auto clip = parse();
        ASSERT_TRUE(clip.has_value());
        EXPECT_EQ(clip->type, c.type);
        // Each kind is checked on the content that defines it: the path, the pixels or the copied
        // bytes.
        switch (c.type) {
        case ClipType::document:
            EXPECT_EQ(clip->plainText, pdf);
            break;
        case ClipType::media:
            EXPECT_EQ(QImage::fromData(*clip->payloadData).convertToFormat(QImage::Format_RGB32),
                samplePicture());
            break;
        case ClipType::rtf:
            EXPECT_EQ(clip->payloadData, fixture("wordprocessor.rtf"));
            EXPECT_TRUE(clip->plainText->startsWith(QStringLiteral("Café résumé")));
            break;
        case ClipType::html:
            EXPECT_EQ(clip->payloadData, fixture("browser-copy.html"));
            break;
        case ClipType::text:
            EXPECT_EQ(clip->plainText, QStringLiteral("plain words"));
            break;
        }
    }
}

TEST_F(ClipboardParserX11Test, FileRulesFromARealOwner)
{
    const QString first = write("a.txt", "a");
    const QString second = write("b.pdf", "b");
    const QString report = write("Report.PDF", "r");
    const QString movie = write("clip.mkv", "m");

    // Two files: only the first counts.
    own({ { "text/uri-list",
        write("two",
            QUrl::fromLocalFile(first).toEncoded() + "\r\n"
                + QUrl::fromLocalFile(second).toEncoded() + "\r\n") } });
    // Of the two URIs only the first, a.txt, is taken, as a document.
    auto clip = parse();
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->type, ClipType::document);
    EXPECT_EQ(clip->plainText, first);

    // Report.PDF is a document, and with "pdf" ignored the path text the file manager also
    // offered is taken instead.
    own({ { "text/uri-list", write("report", QUrl::fromLocalFile(report).toEncoded()) },
        { "text/plain", write("report-path", report.toUtf8()) } });
    clip = parse();
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->type, ClipType::document);
    // The same owner is read twice, and the ignored set alone changes the outcome.
    clip = parse({ QStringLiteral("pdf") });
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->type, ClipType::text);
    EXPECT_EQ(clip->plainText, report);

    // A media file's hash follows its modification time.
    const QString movieUri = write("movie", QUrl::fromLocalFile(movie).toEncoded());
    // Each read gets a new time and a new ownership, so the second parse sees a fresh change.
    setModificationTime(movie, 1700000000, 0);
    own({ { "text/uri-list", movieUri } });
    const auto before = parse();
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->type, ClipType::media);
    EXPECT_EQ(before->plainText, movie);
    setModificationTime(movie, 1700000001, 0);
    own({ { "text/uri-list", movieUri } });
    const auto after = parse();
    ASSERT_TRUE(after.has_value());
    EXPECT_NE(after->contentHash, before->contentHash);
    // The hash input is the path, a bar and the time with its fraction, here .0.
    EXPECT_EQ(after->contentHash, ClipboardParser::hash((movie + "|1700000001.0").toUtf8()));
}

TEST_F(ClipboardParserX11Test, FallThroughsFromARealOwner)
{
    // An undecodable PNG beside a string gives the string.
    own({ { "image/png", write("bad.png", "definitely not a PNG") },
        { "text/plain", write("hi", "hi") } });
    auto clip = parse();
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->type, ClipType::text);
    EXPECT_EQ(clip->plainText, QStringLiteral("hi"));

    // A representation whose conversion yields nothing counts as absent.
    own({ { "text/rtf", write("empty", QByteArray()) },
        { "text/plain", write("fallback", "fallback") } });
    clip = parse();
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->type, ClipType::text);
    EXPECT_EQ(clip->plainText, QStringLiteral("fallback"));
}

TEST_F(ClipboardParserX11Test, SingleFormatsFromXclip)
{
    // Only white space, under the single UTF8_STRING target, still counts as text.
    ownWithXclip(QStringLiteral("UTF8_STRING"), "   ");
    auto clip = parse();
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->type, ClipType::text);
    EXPECT_EQ(clip->plainText, QStringLiteral("   "));

    ownWithXclip(QStringLiteral("image/jpeg"), encoded(samplePicture(), "JPEG"));
    clip = parse();
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->type, ClipType::media);
    // A JPEG is kept as PNG.
    EXPECT_TRUE(clip->payloadData->startsWith("\x89PNG"));

    ownWithXclip(QStringLiteral("text/html"), "<p>only <b>html</b></p>");
    clip = parse();
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->type, ClipType::html);
    // HTML alone gives its text without tags.
    EXPECT_EQ(clip->plainText, QStringLiteral("only html"));
}

TEST_F(ClipboardParserX11Test, EmptyClipboardGivesNothing)
{
    // An owner that exits leaves the clipboard empty.
    own({ { "text/plain", write("text", "short-lived") } });
    const quint64 before = m_clipboard.changeCount();
    // Killing the owner releases the clipboard; TearDown then sees no running owner and does not
    // wait.
    m_lastOwner->kill();
    m_lastOwner->waitForFinished(5000);
    ASSERT_TRUE(runUntil([&] { return m_clipboard.changeCount() > before; }, 5000));
    EXPECT_FALSE(parse().has_value());
}
