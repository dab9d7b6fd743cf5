/*
 * Writes oversized media to disk by running external tools: python3 for a DOCX and ffmpeg for
 * videos. Every tool goes through run(), which succeeds only when the tool exits normally with
 * status 0 within three minutes and leaves a non-empty file. The DOCX is a valid package whose
 * document text inflates to the requested size. The videos carry frames far larger than usual,
 * either alone or after a normal opening clip.
 */
#include "Support/HostileMedia.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// Writes the zip with python3's zipfile, streaming the part so that the gigabyte never sits in
// memory.
constexpr char kDocxWriter[] = R"(
import sys, zipfile
path, size = sys.argv[1], int(sys.argv[2])
types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    '</Types>')
rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
    '</Relationships>')
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', types)
    z.writestr('_rels/.rels', rels)
    with z.open('word/document.xml', 'w') as part:
        part.write(b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            b'<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
            b'<w:body><w:p><w:r><w:t>')
        chunk = b'Pumpkins ' * (1 << 17)
        left = size
        while left > 0:
            part.write(chunk[:left])
            left -= len(chunk)
        part.write(b'</w:t></w:r></w:p></w:body></w:document>')
)";

bool run(const QString& tool, const QStringList& arguments, const QString& made)
{
    QProcess process;
    // The tool's errors go straight to the test's own error output, while its standard output is
    // captured and never read.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(tool, arguments);
    // A tool that is not installed never starts, so waitForFinished returns false. The size check
    // catches a tool that exited with 0 without writing anything.
    return process.waitForFinished(180000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0 && QFileInfo(made).size() > 0;
}

} // namespace

bool HostileMedia::writeInflatingDocx(const QString& path, qint64 inflatedBytes)
{
    // The script writes the text in slices of 1,179,648 bytes (131,072 copies of a nine-byte word)
    // and cuts the last slice so the text is exactly inflatedBytes long. For example, 2,500,000
    // bytes takes two full slices and one of 140,704.
    return run(QStringLiteral("python3"),
        { QStringLiteral("-c"), QString::fromUtf8(kDocxWriter), path,
            QString::number(inflatedBytes) },
        path);
}

bool HostileMedia::writeHugeFrameVideo(const QString& path)
{
    // One second at one frame per second gives a single grey 8192x8192 frame, encoded as H.264 in
    // 4:2:0. The -y flag overwrites an existing file.
    return run(QStringLiteral("ffmpeg"),
        { QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("color=c=gray:size=8192x8192:rate=1:duration=1"), QStringLiteral("-c:v"),
            QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path },
        path);
}

bool HostileMedia::writeResizingVideo(const QString& path)
{
    // The two parts are MPEG-TS, a container that can be joined by plainly concatenating bytes.
    const QString small = path + QStringLiteral(".start.ts");
    const QString large = path + QStringLiteral(".large.ts");
    const QStringList quiet { QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-y") };
    // The first part is a 2-second 320x240 clip with sound. The second part's timestamps start at
    // 2 seconds, so the joined stream runs straight on into a 16000x16000 frame. The && skips the
    // second encode when the first one fails.
    const bool made
        = run(QStringLiteral("ffmpeg"),
              quiet
                  + QStringList { "-f", "lavfi", "-i", "testsrc=duration=2:size=320x240:rate=25",
                      "-f", "lavfi", "-i", "sine=duration=2", "-c:v", "libx264", "-preset",
                      "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "-f",
                      "mpegts", small },
              small)
        // Two encoder threads: more would only cost memory for one frame.
        && run(QStringLiteral("ffmpeg"),
            quiet
                + QStringList { "-f", "lavfi", "-i",
                    "color=c=gray:size=16000x16000:rate=1:duration=1", "-c:v", "libx264", "-preset",
                    "ultrafast", "-tune", "zerolatency", "-threads", "2", "-pix_fmt", "yuv420p",
                    "-output_ts_offset", "2", "-f", "mpegts", large },
            large);
    QFile out(path);
    QFile first(small);
    QFile second(large);
    // Each part must add at least one byte. The output file stays on disk even when a step fails.
    const bool joined = made && out.open(QIODevice::WriteOnly) && first.open(QIODevice::ReadOnly)
        && second.open(QIODevice::ReadOnly) && out.write(first.readAll()) > 0
        && out.write(second.readAll()) > 0;
    // The parts are removed whether or not joining worked, and remove() closes a part that is
    // still open first.
    first.remove();
    second.remove();
    return joined;
}
