#include "Services/Clipboard/ClipboardParser.h"
#include "Support/PngFixtures.h"

#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

// Cost of classifying one clipboard change, as the capture step pays it on the GUI thread:
// the parser's reads, conversions and the content hash, over an in-memory clipboard.

namespace {

class MemorySource : public ClipboardSource
{
public:
    MemorySource(QString format, QByteArray bytes)
        : m_format(std::move(format))
        , m_bytes(std::move(bytes))
    { }

    QStringList formats() const override { return { m_format }; }
    QByteArray data(const QString& mimeType) const override
    {
        return mimeType == m_format ? m_bytes : QByteArray();
    }

private:
    QString m_format;
    QByteArray m_bytes;
};

QByteArray sampleText(qsizetype size)
{
    const QByteArray line
        = "The quick brown fox jumps over the lazy dog; Grüße, 你好. 0123456789\n";
    QByteArray text;
    text.reserve(size + line.size());
    while (text.size() < size)
        text += line;
    text.truncate(size);
    return text;
}

// A 4K picture with a photo's lack of large flat areas: gradients with noise.
QByteArray samplePng4K()
{
    QImage image(3840, 2160, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(random.bounded(24));
            line[x] = qRgb((x / 15 + noise) & 0xFF, (y / 9 + noise) & 0xFF, ((x + y) / 24) & 0xFF);
        }
    }
    return pngfixtures::encoded(image);
}

// About 200 KB of RTF as a word processor writes it: header tables, then formatted
// paragraphs with escapes, Unicode characters and an embedded picture now and then.
QByteArray sampleRtf()
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}"
                     "{\\f1\\froman Times New Roman;}}{\\colortbl;\\red0\\green0\\blue0;"
                     "\\red200\\green30\\blue30;}{\\*\\generator Writer 7.4;}"
                     "{\\info{\\title Report}{\\author Ann}}\n";
    int paragraph = 0;
    while (rtf.size() < 200 * 1024) {
        rtf += "\\pard\\plain\\s0\\f0\\fs24 Paragraph " + QByteArray::number(++paragraph)
            + ": {\\b Caf\\'e9} r\\u233\\'e9sum\\u233\\'e9 with {\\i italic} and "
              "{\\cf2\\ul coloured} words\\tab and a tab, \\u8364? prices\\line and lines.\\par\n";
        if (paragraph % 25 == 0)
            rtf += "{\\*\\shppict{\\pict\\pngblip\\picw16\\pich16 " + QByteArray(512, 'a') + "}}\n";
    }
    rtf += "}";
    return rtf;
}

void parseText(benchmark::State& state)
{
    const MemorySource source(QStringLiteral("text/plain"), sampleText(state.range(0)));
    const ClipboardParser parser;
    for (auto _ : state) {
        auto clip = parser.parse(source, {});
        benchmark::DoNotOptimize(clip);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(parseText)->Arg(1024)->Arg(1024 * 1024)->Unit(benchmark::kMicrosecond);

void hashOnly(benchmark::State& state)
{
    const QByteArray bytes = sampleText(state.range(0));
    for (auto _ : state) {
        auto hash = ClipboardParser::hash(bytes);
        benchmark::DoNotOptimize(hash);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(hashOnly)->Arg(1024)->Arg(1024 * 1024)->Unit(benchmark::kMicrosecond);

void parsePicture4K(benchmark::State& state)
{
    const MemorySource source(QStringLiteral("image/png"), samplePng4K());
    const ClipboardParser parser;
    for (auto _ : state) {
        auto clip = parser.parse(source, {});
        benchmark::DoNotOptimize(clip);
    }
}
// Real time: the picture is kept by a renderer process, whose work this thread only waits for.
BENCHMARK(parsePicture4K)->Unit(benchmark::kMillisecond)->UseRealTime();

// A detailed 12-megapixel photo as a camera or a browser copies it: fine noise over gradients,
// as JPEG, which the capture re-encodes as PNG.
QImage samplePhoto12MP()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator random(36);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(64));
            line[x] = qRgb((x * 255 / 4000 + grain) & 0xFF, (y * 255 / 3000 + grain / 2) & 0xFF,
                ((x + y) / 28 + int(random.bounded(32))) & 0xFF);
        }
    }
    return image;
}

QByteArray samplePhotoJpeg12MP()
{
    return pngfixtures::encoded(samplePhoto12MP(), "JPEG");
}

// Keeps the copied picture again and again; a picture not kept fails the run.
void keepPicture(benchmark::State& state, const QString& mime, const QByteArray& bytes)
{
    const MemorySource source(mime, bytes);
    const ClipboardParser parser;
    for (auto _ : state) {
        auto clip = parser.parse(source, {});
        if (!clip)
            state.SkipWithError("the photo was not kept");
        benchmark::DoNotOptimize(clip);
    }
}

void keepPhotoJpeg12MP(benchmark::State& state)
{
    keepPicture(state, QStringLiteral("image/jpeg"), samplePhotoJpeg12MP());
}
BENCHMARK(keepPhotoJpeg12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same photo copied as PNG, as an editor or a screenshot tool copies it: a PNG that reads is
// kept as copied.
void keepPhotoPng12MP(benchmark::State& state)
{
    keepPicture(state, QStringLiteral("image/png"), pngfixtures::encoded(samplePhoto12MP(), "PNG"));
}
BENCHMARK(keepPhotoPng12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void parseRtf200K(benchmark::State& state)
{
    const QByteArray rtf = sampleRtf();
    const MemorySource source(QStringLiteral("text/rtf"), rtf);
    const ClipboardParser parser;
    for (auto _ : state) {
        auto clip = parser.parse(source, {});
        benchmark::DoNotOptimize(clip);
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
}
BENCHMARK(parseRtf200K)->Unit(benchmark::kMillisecond);

} // namespace
