/*
 * Tests the HTML flattener along the path the program uses: raw HTML is flattened into a
 * BoundedRichDocument, encoded, decoded and built into a QTextDocument before anything is checked.
 * The helpers read inputs from the fuzz corpus, build and lay out documents, sample resident
 * memory from /proc, and run a local TCP server that records the path of each request it gets. The
 * tests check that inputs found by fuzzing lay out without memory growth, that nothing is fetched
 * while a built document is shown, that formats and the declared charset survive, that copied
 * pages keep their structure, and that hostile pages stay within the document's caps.
 */
#include "Render/Child/HtmlFlattener.h"

#include "Features/Drawer/Preview/PreviewWork.h"
#include "Features/Drawer/Preview/RichTextPreview.h"
#include "Render/RichTextDocument.h"
#include "Support/PngFixtures.h"
#include "Support/RunUntil.h"

#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Counts every request that reaches 127.0.0.1 and answers each with an empty 200.
class CountingServer : public QObject
{
public:
    // Listens on a free localhost port. Each accepted socket answers every chunk it reads with an
    // empty 200 and then disconnects, so a client never waits on a body.
    CountingServer()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // The socket is the context object, so this handler lives only as long as that
                // socket.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    // A request line such as "GET /remote.png HTTP/1.1" splits on spaces to give
                    // the path at index 1. value() yields an empty array when there is no second
                    // piece.
                    paths << request.split(' ').value(1);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }

    QTcpServer server;
    // One entry per chunk read, in order of arrival. The resource test expects this to hold only
    // its own sentinel.
    QList<QByteArray> paths;
};

// Compares whole QRgb values, alpha included, and returns at the first pixel that matches.
bool holdsColour(const QImage& image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour)
                return true;
    return false;
}

QByteArray corpusFile(const char* name)
{
    // The macro and the literal join at compile time into one path under the fuzz corpus folder
    // beside the test sources.
    QFile file(QStringLiteral(VELLISENT_TEST_SOURCE_DIR "/../fuzz/corpus/offline-html/")
        + QLatin1String(name));
    // A missing or unreadable file gives an empty array, which callers assert against before use.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The document as the program gets it: flattened, encoded, decoded and built.
std::unique_ptr<QTextDocument> build(const QByteArray& html, QColor colour = QColor())
{
    // The encode and decode round trip applies the same validation the program's receiving side
    // does. A failure is reported with decode's message, and an empty document is returned so the
    // caller can carry on.
    const auto decoded = BoundedRichDocument::decode(HtmlFlattener::flatten(html).encode());
    EXPECT_TRUE(decoded) << (decoded ? std::string() : decoded.error().toStdString());
    return decoded ? RichTextDocument::build(decoded.value(), colour)
                   : std::make_unique<QTextDocument>();
}

// What the fuzzer does with each input: flatten, build, take the text, lay out at a pane's
// width.
void parseAndLayOut(const QByteArray& html)
{
    // The results are discarded. The calls exist to force text extraction and layout, as the
    // fuzzer does.
    const auto document = build(html);
    (void)document->toPlainText();
    document->setTextWidth(300);
    (void)document->size();
}

// Reads the VmRSS line of the Linux status file, in kB. "VmRSS:   123456 kB" leaves "   123456 kB"
// after the prefix, and stol skips the spaces and stops at the next one, giving 123456. If no such
// line is found it returns 0.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

} // namespace

// The inputs the fuzzer found: nested tables whose layout took seconds (and would take
// minutes at twenty levels), and one that LeakSanitizer blamed. Each is laid out (how fast is
// RichTextPreviewBench's figure), and running one again and again leaves the process no larger.
TEST(HtmlFlattener, InputsFoundByFuzzingLayOutAndLeakNothing)
{
    // Every named corpus file must exist and lay out, and SCOPED_TRACE names the one that fails.
    for (const char* name :
        { "nested-tables-20.html", "offline-html-slow.html", "offline-html-leak.html" }) {
        SCOPED_TRACE(name);
        const QByteArray html = corpusFile(name);
        ASSERT_FALSE(html.isEmpty());
        parseAndLayOut(html);
    }

    const QByteArray leaky = corpusFile("offline-html-leak.html");
    // The 300 warm-up runs let allocator pools and caches settle before the baseline is read.
    for (int run = 0; run < 300; ++run)
        parseAndLayOut(leaky);
    const long before = residentKiB();
    for (int run = 0; run < 3000; ++run)
        parseAndLayOut(leaky);
    // The allowance is 4 MiB across 3000 documents, about 1.4 KiB each, so a per-document leak of
    // any size above that shows.
    EXPECT_LE(residentKiB() - before, 4 * 1024) << "KiB grown over 3000 documents";
}

TEST(HtmlFlattener, RemoteAndLocalResourcesAreNeverLoaded)
{
    CountingServer server;
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("red.png"));
    // A solid red 60x60 PNG on disk, so a grab holding red can only mean this file was read.
    ASSERT_TRUE(pngfixtures::solid(QSize(60, 60), QColor(255, 0, 0)).save(picture));

    // The server is referenced through a stylesheet link, an @import, a body background, an img
    // and a table background. The local file is referenced by absolute path, by file URL and by a
    // relative name.
    const QString html = QStringLiteral(
        "<html><head><link rel=\"stylesheet\" href=\"%1\">"
        "<style>@import url(\"%2\");</style></head>"
        "<body style=\"background-image: url('%3')\"><p>Remote <img src=\"%4\" width=60 height=60>"
        " local <img src=\"%5\"> file url <img src=\"%6\"> relative <img src=\"red.png\"></p>"
        "<table background=\"%7\"><tr><td>cell</td></tr></table></body></html>")
                             .arg(server.url(QStringLiteral("/style.css")),
                                 server.url(QStringLiteral("/import.css")),
                                 server.url(QStringLiteral("/background.png")),
                                 server.url(QStringLiteral("/remote.png")), picture,
                                 QUrl::fromLocalFile(picture).toString(),
                                 server.url(QStringLiteral("/table.png")));
    auto document = build(html.toUtf8(), Qt::black);
    // The base URL points at the temporary folder, so the relative "red.png" would resolve to the
    // real file if resources were loaded.
    document->setBaseUrl(QUrl::fromLocalFile(dir.path() + QLatin1Char('/')));
    ASSERT_TRUE(document->toPlainText().contains(QStringLiteral("Remote")));

    // Laid out and painted as the pane shows it, where pictures would be fetched.
    RichTextPreview view(PreviewWork::handOver(std::move(document)));
    view.resize(500, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The grab captures the view painted at 500x400.
    const QImage shot = view.grab().toImage();
    EXPECT_FALSE(holdsColour(shot, qRgb(255, 0, 0))) << "the local picture was read";

    // A request of our own after everything else: once it has arrived, any request the view
    // had made would have arrived before it.
    QTcpSocket probe;
    // The probe connects after the view has been shown and painted.
    probe.connectToHost(QHostAddress::LocalHost, server.server.serverPort());
    ASSERT_TRUE(probe.waitForConnected(10000));
    probe.write("GET /sentinel HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(runUntil([&] { return server.paths.contains("/sentinel"); }, 20000));
    // A list holding only the sentinel means none of the five server URLs was requested.
    EXPECT_EQ(server.paths, QList<QByteArray> { "/sentinel" });
}

TEST(HtmlFlattener, KeepsFormattingAndDecodesTheDeclaredCharset)
{
    // The byte E9 is é only under the declared ISO-8859-1. The check shows that the meta charset
    // was honoured.
    const auto document = build("<meta charset=\"iso-8859-1\"><p><b>caf\xE9</b> <i>x</i></p>");
    EXPECT_EQ(document->toPlainText(), QStringLiteral("café x"));
    // The cursor ends after "caf", and charFormat reports the character before the cursor, the
    // bold "f".
    QTextCursor cursor = document->find(QStringLiteral("caf"));
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
}

TEST(HtmlFlattener, ReadsTheStructureAndFormatsOfCopiedPages)
{
    using Doc = BoundedRichDocument;
    const Doc doc = HtmlFlattener::flatten(
        "<html><head><title>hidden</title><style>p{color:red}</style></head><body>"
        "<h2>Release &amp; notes</h2><ul><li><b>Build</b> the   packages</li><li>Run <i>all</i>"
        "<ol><li>nested</li></ol></li></ul><blockquote><blockquote>quoted</blockquote>"
        "</blockquote><pre>  a\n  b</pre><p style=\"text-align:center\">x<br>y <a href=\"h\">"
        "link</a> <code>code</code> <span style=\"font-weight:bold;font-size:20px\">big</span>"
        "</p><script>never()</script><table border=1><tr><th>H</th><td>c</td></tr>"
        "<tr><td colspan=2>wide</td></tr></table></body></html>");
    // The expected text shows what the flattener does: title, style and script are dropped, the
    // entity is decoded and runs of spaces collapse. A br and the newline inside pre become U+2028
    // within one block, and table cells are joined by tabs, rows by newlines.
    EXPECT_EQ(doc.plainText(),
        QStringLiteral(
            "Release & notes\nBuild the packages\nRun all\nnested\nquoted\n  a\u2028  b\n"
            "x\u2028y link code big\nH\tc\nwide"));
    // Blocks 0 to 6 are the heading, "Build", "Run all", "nested", "quoted", the pre block and the
    // centred paragraph, with the table rows after them.
    ASSERT_GE(doc.blocks.size(), 8);
    EXPECT_EQ(doc.blocks.at(0).headingLevel, 2);
    EXPECT_TRUE(doc.blocks.at(0).runs.at(0).flags & Doc::bold);
    // list is an index into doc.lists, and a non-negative value marks a list item.
    EXPECT_GE(doc.blocks.at(1).list, 0);
    EXPECT_EQ(doc.lists.at(doc.blocks.at(1).list).style, Doc::ListStyle::disc);
    EXPECT_TRUE(doc.blocks.at(1).runs.at(0).flags & Doc::bold);
    // Run 0 is the bold "Build" and run 1 is the plain text after it.
    EXPECT_FALSE(doc.blocks.at(1).runs.at(1).flags & Doc::bold);
    EXPECT_EQ(doc.lists.at(doc.blocks.at(3).list).style, Doc::ListStyle::decimal);
    // Depth 2 because the ol sits inside an item of the ul.
    EXPECT_EQ(doc.lists.at(doc.blocks.at(3).list).depth, 2);
    EXPECT_EQ(doc.blocks.at(4).quoteDepth, 2);
    EXPECT_TRUE(doc.blocks.at(5).preformatted);
    const Doc::Block& paragraph = doc.blocks.at(6);
    EXPECT_EQ(paragraph.alignment, Doc::Alignment::centre);
    bool link = false, mono = false, big = false;
    for (const Doc::Run& run : paragraph.runs) {
        // run.link indexes doc.links, so the href "h" is checked through the table.
        link |= run.text == u"link" && run.link >= 0 && doc.links.at(run.link) == u"h";
        mono |= run.text == u"code" && (run.flags & Doc::monospace);
        big |= run.text == u"big" && (run.flags & Doc::bold) && run.pixelSize == 20;
    }
    EXPECT_TRUE(link && mono && big);
    ASSERT_EQ(doc.tables.size(), 1);
    const Doc::Table& table = doc.tables.at(0);
    EXPECT_EQ(table.rows, 2);
    EXPECT_EQ(table.columns, 2);
    // Three cells fill a 2x2 grid because the colspan=2 cell covers both columns of the second
    // row.
    ASSERT_EQ(table.cells.size(), 3);
    EXPECT_TRUE(table.cells.at(0).header);
    EXPECT_EQ(table.cells.at(2).columnSpan, 2);
}

// The pages that beat the program before, each made by a short generator: tables whose spans
// claim 65535 rows and columns, a hundred thousand nested elements, end tags that match
// nothing, more blocks, text and tables than any preview needs. Each flattens at once into a
// document within its caps that the program accepts, the text before the caps kept in order.
TEST(HtmlFlattener, HostilePagesFlattenIntoDocumentsWithinTheCaps)
{
    using Doc = BoundedRichDocument;
    // Each cell claims colspan and rowspan 65535, so a grid taken at face value would hold
    // billions of cells.
    const auto spanTable = [](int rows, int columns) {
        QByteArray html = "<table>";
        for (int r = 0; r < rows; ++r) {
            html += "<tr>";
            for (int c = 0; c < columns; ++c)
                html += "<td colspan=65535 rowspan=65535>r" + QByteArray::number(r) + "c"
                    + QByteArray::number(c) + "</td>";
            html += "</tr>";
        }
        return html + "</table>";
    };
    QByteArray nested = "<html><body>";
    const char* opens[] = { "<div>", "<span>", "<ul>" };
    const char* closes[] = { "</div>", "</span>", "</ul>" };
    // 100,000 openers cycle through div, span and ul. The closers run in reverse, so each one
    // matches its opener.
    for (int i = 0; i < 100'000; ++i)
        nested += opens[i % 3];
    nested += "deep";
    for (int i = 100'000 - 1; i >= 0; --i)
        nested += closes[i % 3];
    // 20,000 nested blockquotes follow, which exercises quote depth apart from the generic
    // nesting.
    nested += QByteArray("<blockquote>").repeated(20'000) + "quote"
        + QByteArray("</blockquote>").repeated(20'000) + "</body></html>";
    const struct
    {
        const char* what;
        QByteArray html;
        QString starts;
    } cases[] = {
        { "the 4x4 span table found by fuzzing", corpusFile("html-span-4x4.html"), "x" },
        { "a 40x50 table of spans 65535", spanTable(40, 50), "r0c0" },
        { "100,000 nested div, span, ul and 20,000 blockquote", nested, "deep" },
        { "100,000 div and as many end tags that match nothing",
            QByteArray("<div>").repeated(100'000) + "text" + QByteArray("</p>").repeated(100'000),
            "text" },
        { "100,000 paragraphs", QByteArray("<p>para</p>").repeated(100'000), "para" },
        { "a million characters", "<p>" + QByteArray(1'000'000, 'w') + "</p>", "www" },
        { "1,000 nested tables",
            QByteArray("<table><tr><td>t").repeated(1000)
                + QByteArray("</td></tr></table>").repeated(1000),
            "t" },
        { "3,000 small tables",
            QByteArray("<table><tr><td>a</td><td>b</td></tr></table>").repeated(3000), "a" },
        { "50,000 runs of changing format", QByteArray("<b>b</b><i>i</i>").repeated(50'000), "bi" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.html.isEmpty());
        const Doc doc = HtmlFlattener::flatten(c.html);
        const QByteArray encoded = doc.encode();
        // Each bound is the document's own cap constant, so the test follows any change to the
        // caps.
        EXPECT_LE(encoded.size(), Doc::kMaxEncodedBytes);
        const auto decoded = Doc::decode(encoded);
        ASSERT_TRUE(decoded) << decoded.error().toStdString();
        EXPECT_LE(doc.characterCount(), Doc::kMaxCharacters);
        EXPECT_LE(doc.blocks.size(), Doc::kMaxBlocks);
        qint64 grid = 0;
        for (const Doc::Table& table : doc.tables)
            grid += qint64(table.rows) * table.columns;
        EXPECT_LE(grid, Doc::kMaxTableCells);
        // A document that meets its caps must keep the text ahead of the cut. The message shows
        // the first 80 characters.
        EXPECT_TRUE(doc.plainText().startsWith(c.starts)) << doc.plainText().left(80).toStdString();

        const auto document = RichTextDocument::build(decoded.value(), Qt::black);
        // Built from the decoded value at a pane's width, so a height above zero shows that the
        // capped document lays out.
        document->setTextWidth(388);
        EXPECT_GT(document->size().height(), 0) << "built and laid out";
    }
}
