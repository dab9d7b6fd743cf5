#include "Utils/OfflineTextDocument.h"

#include "Features/Drawer/Preview/PreviewWork.h"
#include "Features/Drawer/Preview/RichTextPreview.h"
#include "Support/PngFixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Counts every request that reaches 127.0.0.1 and answers each with an empty 200.
class CountingServer : public QObject
{
public:
    CountingServer()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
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
    QList<QByteArray> paths;
};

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
    QFile file(QStringLiteral(VELLISENT_TEST_SOURCE_DIR "/../fuzz/corpus/offline-html/")
        + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the fuzzer did with each input: parse, take the text, lay out at a pane's width.
void parseAndLayOut(const QByteArray& html)
{
    const auto document = OfflineTextDocument::fromHtml(html);
    (void)document->toPlainText();
    document->setTextWidth(300);
    (void)document->size();
}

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
// minutes at twenty levels), and one that LeakSanitizer blamed. Each is laid out at once, and
// running one again and again leaves the process no larger.
TEST(OfflineTextDocument, InputsFoundByFuzzingLayOutAtOnceAndLeakNothing)
{
    for (const char* name :
        { "nested-tables-20.html", "offline-html-slow.html", "offline-html-leak.html" }) {
        SCOPED_TRACE(name);
        const QByteArray html = corpusFile(name);
        ASSERT_FALSE(html.isEmpty());
        qint64 worstMs = 0;
        for (int run = 0; run < 10; ++run) {
            QElapsedTimer clock;
            clock.start();
            parseAndLayOut(html);
            worstMs = std::max(worstMs, clock.elapsed());
        }
        // The hostile-owner test's stall bound; before the bounds, seconds.
        EXPECT_LE(worstMs, 750);
    }

    const QByteArray leaky = corpusFile("offline-html-leak.html");
    for (int run = 0; run < 300; ++run)
        parseAndLayOut(leaky);
    const long before = residentKiB();
    for (int run = 0; run < 3000; ++run)
        parseAndLayOut(leaky);
    EXPECT_LE(residentKiB() - before, 4 * 1024) << "KiB grown over 3000 documents";
}

TEST(OfflineTextDocument, RemoteAndLocalResourcesAreNeverLoaded)
{
    CountingServer server;
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(pngfixtures::solid(QSize(60, 60), QColor(255, 0, 0)).save(picture));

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
    auto document = OfflineTextDocument::fromHtml(html.toUtf8());
    document->setBaseUrl(QUrl::fromLocalFile(dir.path() + QLatin1Char('/')));
    ASSERT_TRUE(document->toPlainText().contains(QStringLiteral("Remote")));

    // Laid out and painted as the pane shows it, where pictures would be fetched.
    RichTextPreview view(PreviewWork::handOver(std::move(document)));
    view.resize(500, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage shot = view.grab().toImage();
    EXPECT_FALSE(holdsColour(shot, qRgb(255, 0, 0))) << "the local picture was read";

    // A request of our own after everything else: once it has arrived, any request the view
    // had made would have arrived before it.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, server.server.serverPort());
    ASSERT_TRUE(probe.waitForConnected(10000));
    probe.write("GET /sentinel HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(server.paths.contains("/sentinel"), 20000);
    EXPECT_EQ(server.paths, QList<QByteArray> { "/sentinel" });
}

TEST(OfflineTextDocument, KeepsFormattingAndDecodesTheDeclaredCharset)
{
    const auto document = OfflineTextDocument::fromHtml(
        "<meta charset=\"iso-8859-1\"><p><b>caf\xE9</b> <i>x</i></p>");
    EXPECT_EQ(document->toPlainText(), QStringLiteral("café x"));
    QTextCursor cursor = document->find(QStringLiteral("caf"));
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
}
