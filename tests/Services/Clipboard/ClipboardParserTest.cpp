/*
 * Checks ClipboardParser against an in-memory source built from (format, bytes) entries. It covers
 * the hash and its file input, and the precedence file, picture, rich text, HTML, text. It also
 * covers the fall-through to the next step when a representation yields nothing, the copied-file
 * rules, HTML decoding and isolation, bounded memory on PNGs whose chunks lie, and how the parser
 * queries a source. Most tests run a table of cases under SCOPED_TRACE so a failure names its
 * case, and parse() builds a fresh parser for every call, so no state carries between cases.
 */
#include "Services/Clipboard/ClipboardParser.h"

#include "Services/Clipboard/ClipboardParserFixtures.h"
#include "Support/MemoryClipboardSource.h"
#include "Support/PngFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sys/stat.h>

namespace {

using Entry = MemoryClipboardSource::Entry;
using Entries = QList<Entry>;

using pngfixtures::encoded;
using namespace parserfixtures;

// The file must exist on disk so the parser can stat it and hash its modification time; the QFile
// closes when the function returns, before the caller uses the path.
QString createFile(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("content");
    return path;
}

// The source lives only for this call; ignored holds extensions without a dot, as the pdf case
// below shows, whose files are passed over.
std::optional<ParsedClip> parse(const Entries& entries, const QSet<QString>& ignored = {})
{
    return ClipboardParser().parse(MemoryClipboardSource(entries), ignored);
}

} // namespace

TEST(ClipboardParserHash, IsLowerCaseHexOfSha256)
{
    // Fixed digests pin both the algorithm and the format of 64 lower-case hex digits. The third
    // input has the path|time shape that fileHashInput builds, which lets the file tests predict a
    // clip's hash.
    EXPECT_EQ(ClipboardParser::hash(QByteArray()),
        QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(ClipboardParser::hash("abc"),
        QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(ClipboardParser::hash("/tmp/a.pdf|1700000000.0"),
        QStringLiteral("a80ef233b1e109e993dcaaa2d23a040865dfadac4db7c91747de9bbfe90315fc"));
}

TEST(ClipboardParserHash, FileInputCarriesTheModificationTime)
{
    QTemporaryDir dir;
    const QString path = createFile(dir, QStringLiteral("a.pdf"));

    // The time is the seconds, a dot, then the nanoseconds as a fraction with trailing zeros
    // dropped but at least one digit kept: 500000000 gives .5, 123456000 gives .123456 and 0 gives
    // .0.
    const QList<std::tuple<time_t, long, QString>> cases {
        { 1700000000, 0, QStringLiteral("1700000000.0") },
        { 1700000000, 500000000, QStringLiteral("1700000000.5") },
        { 1700000000, 123456000, QStringLiteral("1700000000.123456") },
        { 0, 0, QStringLiteral("0.0") },
    };
    for (const auto& [seconds, nanoseconds, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        // Each case sets the same file again, so it sees only its own time.
        setModificationTime(path, seconds, nanoseconds);
        EXPECT_EQ(ClipboardParser::fileHashInput(path), path + QLatin1Char('|') + text);
    }
    // A path that cannot be examined yields the path alone, with no separator.
    EXPECT_EQ(
        ClipboardParser::fileHashInput(dir.filePath("missing.pdf")), dir.filePath("missing.pdf"));
}

TEST(ClipboardParser, PrecedenceFileThenPictureThenRichTextThenHtmlThenText)
{
    QTemporaryDir dir;
    const QString pdf = createFile(dir, QStringLiteral("notes.pdf"));
    // A URI list ends each line with CR LF.
    const Entry uri { "text/uri-list", QUrl::fromLocalFile(pdf).toEncoded() + "\r\n" };
    const Entry png { "image/png", encoded(samplePicture(), "PNG") };
    const Entry rtf { "text/rtf", "{\\rtf1\\ansi Hello {\\b World}}" };
    const Entry html { "text/html", "<p>Hello <i>web</i></p>" };
    const Entry text { "text/plain", "plain words" };

    struct Case
    {
        const char* name;
        Entries entries;
        ClipType type;
        std::optional<QString> plainText;
    };
    // Each case drops the previous winner, so every step wins once; the entries are listed lowest
    // first, so the order of the offer is not what decides.
    const QList<Case> cases {
        { "file beats everything", { text, html, rtf, png, uri }, ClipType::document, pdf },
        { "picture beats rich text", { text, html, rtf, png }, ClipType::media, std::nullopt },
        { "rich text beats HTML", { text, html, rtf }, ClipType::rtf,
            QStringLiteral("Hello World") },
        { "HTML beats text", { text, html }, ClipType::html, QStringLiteral("Hello web") },
        { "text", { text }, ClipType::text, QStringLiteral("plain words") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clip = parse(c.entries);
        ASSERT_TRUE(clip.has_value());
        EXPECT_EQ(clip->type, c.type);
        // A picture carries no plain text, while rich text and HTML give their text without
        // markup, so the bold group in the RTF yields just World.
        EXPECT_EQ(clip->plainText, c.plainText);
        // Every kind's hash is a full SHA-256 digest.
        EXPECT_EQ(clip->contentHash.size(), 64);
    }
}

TEST(ClipboardParser, CandidatesCarryTheirPayloadAndHash)
{
    const QByteArray rtf = fixture("wordprocessor.rtf");
    // The text/plain beside the RTF loses to the rich text.
    const auto rich = parse({ { "text/rtf", rtf }, { "text/plain", "ignored" } });
    ASSERT_TRUE(rich.has_value());
    EXPECT_EQ(rich->payloadData, rtf);
    EXPECT_EQ(rich->payloadExtension, QStringLiteral("rtf"));
    EXPECT_EQ(rich->contentHash, ClipboardParser::hash(rtf));
    // The RTF payload is kept byte for byte, while the plain text is its conversion, trailing
    // newlines included.
    EXPECT_EQ(
        rich->plainText, QStringLiteral("Café résumé – price € 5\nSecond line\twith link\n\n"));

    const QByteArray html = fixture("browser-copy.html");
    const auto web = parse({ { "text/html", html } });
    ASSERT_TRUE(web.has_value());
    EXPECT_EQ(web->type, ClipType::html);
    EXPECT_EQ(web->payloadData, html);
    EXPECT_EQ(web->payloadExtension, QStringLiteral("html"));
    EXPECT_EQ(web->contentHash, ClipboardParser::hash(html));
    EXPECT_EQ(web->plainText, QStringLiteral("Kaffee & Kuchen — café\nfirst\nsecond"));

    // Plain text is kept exactly, white space at its edges included, and hashed as its UTF-8
    // bytes; it has no payload or extension because the text itself is the content.
    const QString untrimmed = QStringLiteral("  zwei Wörter \n");
    const auto text = parse({ { "text/plain", untrimmed.toUtf8() } });
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->plainText, untrimmed);
    EXPECT_EQ(text->contentHash, ClipboardParser::hash(untrimmed.toUtf8()));
    EXPECT_FALSE(text->payloadData.has_value());
    EXPECT_FALSE(text->payloadExtension.has_value());
}

TEST(ClipboardParser, PicturesAreReencodedAsPng)
{
    const QImage picture = samplePicture();
    // An advertised PNG with no bytes, or an unknown image format that does not decode, lets the
    // search go on to BMP; the undecodable PNG in the fall-through cases instead ends the picture
    // step.
    const QList<QPair<const char*, Entries>> cases {
        { "PNG", { { "image/png", encoded(picture, "PNG") } } },
        { "TIFF", { { "image/tiff", encoded(picture, "TIFF") } } },
        { "BMP only", { { "image/bmp", encoded(picture, "BMP") } } },
        { "advertised but empty PNG, then BMP",
            { { "image/png", QByteArray() }, { "image/bmp", encoded(picture, "BMP") } } },
        { "undecodable other format, then BMP",
            { { "image/x-unknown", "garbage" }, { "image/bmp", encoded(picture, "BMP") } } },
    };
    for (const auto& [name, entries] : cases) {
        SCOPED_TRACE(name);
        const auto clip = parse(entries);
        ASSERT_TRUE(clip.has_value());
        EXPECT_EQ(clip->type, ClipType::media);
        EXPECT_FALSE(clip->plainText.has_value());
        EXPECT_EQ(clip->payloadExtension, QStringLiteral("png"));
        ASSERT_TRUE(clip->payloadData.has_value());
        // Whatever the input format, the payload starts with the eight-byte PNG signature.
        EXPECT_TRUE(clip->payloadData->startsWith("\x89PNG\r\n\x1a\n"));
        EXPECT_EQ(clip->contentHash, ClipboardParser::hash(*clip->payloadData));
        // samplePicture is RGB32, so equality after converting means every pixel survived the
        // re-encoding.
        const QImage decoded
            = QImage::fromData(*clip->payloadData).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(decoded, picture);
    }
}

TEST(ClipboardParser, FallsThroughWhatYieldsNothing)
{
    QTemporaryDir dir;
    const QString exe = createFile(dir, QStringLiteral("setup.exe"));
    const QString pdf = createFile(dir, QStringLiteral("Report.PDF"));
    const QByteArray exeUri = QUrl::fromLocalFile(exe).toEncoded();
    const QByteArray pdfUri = QUrl::fromLocalFile(pdf).toEncoded();

    struct Case
    {
        const char* name;
        Entries entries;
        QSet<QString> ignored;
        std::optional<ClipType> type;
        std::optional<QString> plainText;
    };
    // Each case offers a representation that yields nothing, or is refused, ahead of one that
    // does, and its name says what follows. A nullopt type means parse returns no clip.
    const QList<Case> cases {
        { "undecodable PNG ends the picture test, text follows",
            { { "image/png", "not a png" }, { "image/bmp", encoded(samplePicture(), "BMP") },
                { "text/plain", "hi" } },
            {}, ClipType::text, QStringLiteral("hi") },
        { "undecodable TIFF, rich text follows",
            { { "image/tiff", "not a tiff" }, { "text/rtf", "{\\rtf1 r}" } }, {}, ClipType::rtf,
            QStringLiteral("r") },
        { "only the first URI counts", { { "text/uri-list", exeUri + "\r\n" + pdfUri + "\r\n" } },
            {}, std::nullopt, std::nullopt },
        { "unaccepted file, picture follows",
            { { "text/uri-list", exeUri }, { "image/png", encoded(samplePicture(), "PNG") } }, {},
            ClipType::media, std::nullopt },
        { "extension is compared in lower case", { { "text/uri-list", pdfUri } }, {},
            ClipType::document, pdf },
        { "ignored extension, the path text follows",
            { { "text/uri-list", pdfUri }, { "text/plain", pdf.toUtf8() } },
            { QStringLiteral("pdf") }, ClipType::text, pdf },
        { "web address is no file", { { "text/uri-list", "https://example.org/a.pdf\r\n" } }, {},
            std::nullopt, std::nullopt },
        { "advertised but empty rich text, HTML follows",
            { { "text/rtf", QByteArray() }, { "text/html", "<b>x</b>" } }, {}, ClipType::html,
            QStringLiteral("x") },
        { "advertised but empty HTML, text follows",
            { { "text/html", QByteArray() }, { "text/plain", "y" } }, {}, ClipType::text,
            QStringLiteral("y") },
        { "advertised but empty UTF-8 text, plain text follows",
            { { "text/plain;charset=utf-8", QByteArray() }, { "text/plain", "z" } }, {},
            ClipType::text, QStringLiteral("z") },
        { "unreadable RTF is still rich text", { { "text/rtf", "plain, not RTF" } }, {},
            ClipType::rtf, std::nullopt },
        { "white space is text", { { "text/plain", "   " } }, {}, ClipType::text,
            QStringLiteral("   ") },
        { "empty clipboard", {}, {}, std::nullopt, std::nullopt },
        { "only unknown formats", { { "application/x-private", "data" } }, {}, std::nullopt,
            std::nullopt },
        { "empty string", { { "text/plain", QByteArray() } }, {}, std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clip = parse(c.entries, c.ignored);
        // A clip must appear exactly when a type is expected. In the two-URI case the first names
        // an .exe, which is refused, and the second is not taken, so nothing is left.
        ASSERT_EQ(clip.has_value(), c.type.has_value());
        if (!clip)
            continue;
        EXPECT_EQ(clip->type, *c.type);
        // Unreadable RTF is still rtf but has no plain text, while RTF with no bytes counts as
        // absent; white space is text, but an empty string is not.
        EXPECT_EQ(clip->plainText, c.plainText);
    }
}

namespace {

// The fuzzer's clipboard records: one byte picks the format (its index, modulo the list, in the
// fuzz harness's list), then the format's bytes up to FF FE.
Entries clipboardRecords(const QByteArray& input)
{
    // Sixteen formats in the fuzz harness's order; a byte picks one by remainder, so 0x02 and 0x12
    // both give image/png.
    static const QStringList formats { "text/uri-list", "x-special/gnome-copied-files", "image/png",
        "image/tiff", "image/bmp", "image/jpeg", "image/gif", "x-kde-passwordManagerHint",
        "text/rtf", "application/rtf", "text/richtext", "text/html", "text/plain;charset=utf-8",
        "text/plain", "UTF8_STRING", "image/svg+xml" };
    Entries entries;
    qsizetype i = 0;
    while (i < input.size()) {
        const QString format = formats.at(uchar(input.at(i)) % formats.size());
        // ++i steps past the format byte before the search. For example, bytes 02 'A' 'B' FF FE 0D
        // give image/png with AB. Then i=5 reads 0D, index 13, which is text/plain, and with no
        // separator left its bytes run to the end, here none.
        qsizetype end = input.indexOf("\xFF\xFE", ++i);
        if (end < 0)
            end = input.size();
        entries.append({ format, input.mid(i, end - i) });
        // This skips the two separator bytes; a separator at the very end leaves i at the size, so
        // no empty record is added.
        i = end + 2;
    }
    return entries;
}

// Reads one field of /proc/self/status in KiB: rfind at 0 tests the prefix, and stol skips the
// spaces and stops at the unit. A field that is not found gives 0.
long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    }
    return 0;
}

} // namespace

// PNGs of a few hundred bytes whose chunks claim far more than they hold: libpng reserved what
// the length fields said (887 MB and 625 MB) and took seconds before finding the data missing.
// Such a picture is refused before it reaches the decoder, so the peak stays near where it was.
TEST(ClipboardParser, PicturesWhoseChunksClaimMoreThanTheyHoldAreRefusedCheaply)
{
    const ClipboardParser parser;
    for (const char* name : { "clipboard-records-oom.bin", "clipboard-records-slow.bin" }) {
        SCOPED_TRACE(name);
        QFile file(QStringLiteral(VELLISENT_TEST_SOURCE_DIR "/../fuzz/corpus/clipboard-parser/")
            + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const MemoryClipboardSource source(clipboardRecords(file.readAll()));
        // The corpus file must decode to a single image/png record, so the measure covers the
        // picture step alone.
        ASSERT_EQ(source.formats(), QStringList { QStringLiteral("image/png") });

        // Resets the peak to what is resident now.
        std::ofstream("/proc/self/clear_refs") << "5";
        // This is the resident size after the reset; VmHWM then holds the peak reached during the
        // read, and their difference is bounded at 64 MiB.
        const long before = statusKiB("VmRSS:");
        const ClipboardReading reading = parser.read(source, {});
        EXPECT_LE(statusKiB("VmHWM:") - before, 64 * 1024) << "KiB of peak growth";
        // The refused picture was the only representation, so there is no clip.
        EXPECT_FALSE(reading.clip);
    }

    // A sound PNG carrying text and other ancillary chunks still decodes and is kept as copied.
    QImage picture = samplePicture();
    // A 5000-character comment makes the writer add a text chunk, and the check below confirms
    // that one of the three PNG text chunk types is there.
    picture.setText(QStringLiteral("Comment"), QString(5000, QLatin1Char('c')));
    const QByteArray png = encoded(picture, "PNG");
    ASSERT_TRUE(png.contains("tEXt") || png.contains("zTXt") || png.contains("iTXt"));
    const auto clip = parser.parse(MemoryClipboardSource({ { "image/png", png } }), {});
    ASSERT_TRUE(clip);
    // A PNG that decodes is stored as copied, byte for byte.
    EXPECT_EQ(clip->payloadData, png);
}

TEST(ClipboardParser, CopiedFiles)
{
    QTemporaryDir dir;
    const QString movie = createFile(dir, QStringLiteral("clip.mkv"));
    const QString spaced = createFile(dir, QStringLiteral("My Notes.md"));
    const QString picture = createFile(dir, QStringLiteral("photo.PNG"));
    // Only the movie gets a fixed time, since only its hash is checked against an exact input.
    setModificationTime(movie, 1700000000, 0);

    const auto media = parse({ { "text/uri-list", QUrl::fromLocalFile(movie).toEncoded() } });
    ASSERT_TRUE(media.has_value());
    EXPECT_EQ(media->type, ClipType::media);
    EXPECT_EQ(media->plainText, movie);
    EXPECT_FALSE(media->payloadData.has_value());
    EXPECT_FALSE(media->payloadExtension.has_value());
    // The file counts as media by its extension: a copied file has no payload, its path is the
    // text, and its hash covers both path and time.
    EXPECT_EQ(media->contentHash, ClipboardParser::hash((movie + "|1700000000.0").toUtf8()));

    // A copied image file points at the file; it is not read as a picture.
    const auto image = parse({ { "text/uri-list", QUrl::fromLocalFile(picture).toEncoded() },
        { "image/png", encoded(samplePicture(), "PNG") } });
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->type, ClipType::media);
    EXPECT_EQ(image->plainText, picture);
    EXPECT_FALSE(image->payloadData.has_value());

    // Percent-encoding, comment lines and the GNOME file managers' own list.
    const auto commented = parse({ { "text/uri-list",
        "# copied by a file manager\r\n" + QUrl::fromLocalFile(spaced).toEncoded() + "\r\n" } });
    // The comment line is skipped and %20 in the URI becomes the space in the path; .md counts as
    // a document.
    ASSERT_TRUE(commented.has_value());
    EXPECT_EQ(commented->type, ClipType::document);
    EXPECT_EQ(commented->plainText, spaced);
    // The GNOME list starts with the operation word and separates its lines with plain LF.
    const auto gnome = parse(
        { { "x-special/gnome-copied-files", "copy\n" + QUrl::fromLocalFile(spaced).toEncoded() } });
    ASSERT_TRUE(gnome.has_value());
    EXPECT_EQ(gnome->plainText, spaced);

    // A file that cannot be examined hashes its path alone.
    const QString missing = dir.filePath("gone.pdf");
    const auto gone = parse({ { "text/uri-list", QUrl::fromLocalFile(missing).toEncoded() } });
    ASSERT_TRUE(gone.has_value());
    // The file is still offered as a document even though it does not exist.
    EXPECT_EQ(gone->type, ClipType::document);
    EXPECT_EQ(gone->contentHash, ClipboardParser::hash(missing.toUtf8()));
}

TEST(ClipboardParser, RichTextAliasesAndHtmlEncodings)
{
    for (const char* type : { "application/rtf", "text/richtext" }) {
        SCOPED_TRACE(type);
        // Both aliases go through the RTF conversion and give type rtf.
        const auto clip = parse({ { type, "{\\rtf1 alias}" } });
        ASSERT_TRUE(clip.has_value());
        EXPECT_EQ(clip->type, ClipType::rtf);
        EXPECT_EQ(clip->plainText, QStringLiteral("alias"));
    }

    const QString text = QStringLiteral("Grüße — 你好");
    const QString html = QStringLiteral("<p>") + text + QStringLiteral("</p>");
    QByteArray utf16WithBom("\xFF\xFE");
    // QString's code units are appended as raw bytes after an FF FE byte-order mark, two bytes per
    // unit.
    utf16WithBom.append(reinterpret_cast<const char*>(html.utf16()), html.size() * 2);
    const QByteArray utf16WithoutBom = utf16WithBom.mid(2);
    QByteArray utf16BigEndian = utf16WithoutBom;
    // Swapping each byte pair turns the little-endian bytes into big-endian ones, which the parser
    // must tell apart with no mark.
    for (qsizetype i = 0; i + 1 < utf16BigEndian.size(); i += 2)
        std::swap(utf16BigEndian[i], utf16BigEndian[i + 1]);
    // These bytes are not valid UTF-8; only the meta charset declaration lets them decode to
    // Grüße.
    const QByteArray latin1Declared = "<meta charset=\"iso-8859-1\"><p>Gr\xFC\xDF"
                                      "e</p>";
    const QList<QPair<const char*, QByteArray>> encodings {
        { "UTF-8", html.toUtf8() },
        { "UTF-16 with byte-order mark", utf16WithBom },
        { "UTF-16 without byte-order mark", utf16WithoutBom },
        { "big-endian UTF-16 without byte-order mark", utf16BigEndian },
    };
    for (const auto& [name, bytes] : encodings) {
        SCOPED_TRACE(name);
        // Every encoding gives the same text with the markup gone.
        EXPECT_EQ(ClipboardParser::htmlPlainText(bytes), text);
    }
    EXPECT_EQ(ClipboardParser::htmlPlainText(latin1Declared), QStringLiteral("Grüße"));
}

TEST(ClipboardParser, HtmlNeverLoadsWhatItRefersTo)
{
    // A file's access time moves when it is read; compare against a document that loads.
    QTemporaryDir dir;
    const QString sheet = createFile(dir, QStringLiteral("style.css"));
    const QString picture = dir.filePath(QStringLiteral("pixel.png"));
    samplePicture().save(picture);
    const QByteArray html = "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\""
        + QUrl::fromLocalFile(sheet).toEncoded() + "\"></head><body><p>body</p><img src=\""
        + QUrl::fromLocalFile(picture).toEncoded() + "\"></body></html>";

    // Reads the access time in whole seconds; a failed stat leaves it zero.
    auto accessTime = [](const QString& path) {
        struct stat status = {};
        ::stat(QFile::encodeName(path).constData(), &status);
        return status.st_atim.tv_sec;
    };
    // Sets the access time to 1000 and leaves the modification time untouched, so a later read
    // shows up as a changed access time.
    auto makeUnread = [&](const QString& path) {
        const timespec times[2] = { { 1000, 0 }, { 0, UTIME_OMIT } };
        utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    };

    // In this control run QTextDocument loads the linked stylesheet. If the access time stays
    // 1000, the file system does not record reads and the real check would prove nothing.
    makeUnread(sheet);
    {
        QTextDocument loading;
        loading.setHtml(QString::fromUtf8(html));
    }
    if (accessTime(sheet) == 1000)
        GTEST_SKIP() << "this file system does not record reads";

    // Both files are reset after the control run so that only the parser's reads can move the
    // times.
    makeUnread(sheet);
    makeUnread(picture);
    const auto clip = parse({ { "text/html", html } });
    ASSERT_TRUE(clip.has_value());
    // The head's link adds no text, so the body comes first.
    EXPECT_TRUE(clip->plainText->startsWith(QStringLiteral("body")));
    // Unchanged times show that the parser opened neither the stylesheet nor the picture.
    EXPECT_EQ(accessTime(sheet), 1000);
    EXPECT_EQ(accessTime(picture), 1000);
}

TEST(ClipboardParser, AsksOnlyForOfferedFormatsAndReadsTheListOnce)
{
    class RecordingSource : public ClipboardSource
    {
    public:
        QStringList formats() const override
        {
            ++formatsCalls;
            // The MIME type is in upper case, to see that matching ignores case.
            return { "TEXT/PLAIN" };
        }
        QByteArray data(const QString& mimeType) const override
        {
            requested << mimeType;
            return "shouted";
        }
        // These are mutable because the overrides are const.
        mutable int formatsCalls = 0;
        mutable QStringList requested;
    } source;

    const auto clip = ClipboardParser().parse(source, {});
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->plainText, QStringLiteral("shouted"));
    // The list of formats is read once per parse, and data is requested only with the spelling the
    // source offered.
    EXPECT_EQ(source.formatsCalls, 1);
    EXPECT_EQ(source.requested, QStringList { "TEXT/PLAIN" });
}
