#include "Render/PdfRenderClient.h"

#include "Support/RunUntil.h"
#include "Support/SavedEnvironment.h"
#include "Support/StandInRenderer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The program's side of a PDF session against stand-in renderers (VELLISENT_RENDERER): every
// answer must carry the id of the one request in flight, so a page answered twice is never
// taken for the next page asked.

namespace {

// Opens a one-page document for any file, then answers the renders as the case says.
constexpr char kStandIn[] = R"(#!/usr/bin/env python3
import struct, sys
def number(*values):
    return b''.join(struct.pack('<I', v) for v in values)
def frame(tag, id, body=b''):
    return number(5 + len(body)) + tag + number(id) + body
def request():
    header = sys.stdin.buffer.read(9)
    if len(header) < 9:
        sys.exit(0)
    sys.stdin.buffer.read(struct.unpack('<I', header[:4])[0] - 5)
    return struct.unpack('<I', header[5:9])[0]
def page(id):
    return frame(b'P', id, number(0, 2, 2) + struct.pack('<ff', 612, 792) + b'\x80' * 16)
out = sys.stdout.buffer
out.write(frame(b'D', request(), number(1, 1) + struct.pack('<ff', 612, 792)))
out.flush()
%1
out.flush()
while True:
    out.write(page(request()))
    out.flush()
)";

TEST(PdfRenderClientTest, AnAnswerToAnotherRequestEndsTheSession)
{
    struct Case
    {
        const char* name;
        QString firstRender;
        // Pages rendered before the end; a failure follows unless both were rendered.
        int pages;
    };
    const Case cases[] = {
        { "answers each render once", QStringLiteral("out.write(page(request()))"), 2 },
        { "answers the first render twice",
            QStringLiteral("asked = request()\nout.write(page(asked) + page(asked))"), 1 },
        { "answers under an id never asked", QStringLiteral("out.write(page(request() + 1))"), 0 },
    };
    QTemporaryDir dir;
    const QString document = dir.filePath(QStringLiteral("any.pdf"));
    QFile(document).open(QIODevice::WriteOnly);
    SavedEnvironment saved { "VELLISENT_RENDERER" };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(useStandInRenderer(dir.filePath(QString::fromLatin1(c.name).replace(' ', '-')),
            QString::fromLatin1(kStandIn).arg(c.firstRender)));

        PdfRenderClient client(document);
        QList<int> widths;
        QObject::connect(&client, &PdfRenderClient::opened, &client, [&] {
            client.want({ { 0, 100 } });
        });
        // The same page again at another width: a stale copy of the first would pass for it.
        QObject::connect(&client, &PdfRenderClient::pageRendered, &client,
            [&](int, int width, const QImage& image) {
                EXPECT_EQ(image.size(), QSize(2, 2));
                EXPECT_EQ(image.pixel(1, 1), 0xff808080u);
                widths.append(width);
                if (widths.size() == 1)
                    client.want({ { 0, 200 } });
            });
        ASSERT_TRUE(
            runUntil([&] { return client.failure().has_value() || widths.size() == 2; }, 20000));
        EXPECT_EQ(widths.size(), c.pages);
        if (c.pages == 2) {
            EXPECT_EQ(widths, (QList<int> { 100, 200 }));
            EXPECT_FALSE(client.failure());
        } else {
            EXPECT_EQ(client.failure(), PdfRenderClient::Failure::stopped);
        }
    }
}

} // namespace
