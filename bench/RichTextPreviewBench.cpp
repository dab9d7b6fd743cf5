// The rich-text preview's work off the GUI thread (the renderer's flattening, measured here in
// process, then the program's check and build of the flattened document) and on it (laying the
// document out at the pane's width), on documents shaped like the ones that stalled it: an RTF
// table row of 25,000 cells (about 350 KB), HTML tables nested 20 deep, and 1 MB of HTML text.
// Reading should grow with the size alone; the layout should stay small whatever the input.
//
// Reported: real time per document (run with --benchmark_repetitions=10 for the worst of ten
// beside the mean), "chars" = the characters of the document shown.

#include "Render/BoundedRichDocument.h"
#include "Render/Child/HtmlFlattener.h"
#include "Render/Child/RtfFlattener.h"
#include "Render/RichTextDocument.h"
#include "Support/BenchRuns.h"

#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

std::unique_ptr<QTextDocument> built(const BoundedRichDocument& flattened)
{
    return RichTextDocument::build(
        BoundedRichDocument::decode(flattened.encode()).value(), Qt::black);
}

// The pane's text width at the drawer's default width.
constexpr double kPaneWidth = 388.0;

QByteArray tableRow(int cells)
{
    QByteArray rtf = "{\\rtf1\\ansi\\trowd";
    for (int i = 0; i < cells; ++i)
        rtf += "\\cellx" + QByteArray::number(i) + " ";
    for (int i = 0; i < cells; ++i)
        rtf += "c" + QByteArray::number(i) + "\\cell ";
    return rtf + "\\row}";
}

QByteArray nestedTables(int depth)
{
    return "<html><body>" + QByteArray("<table><tr><td>x").repeated(depth)
        + QByteArray("</td></tr></table>").repeated(depth) + "</body></html>";
}

void readRtfRow(benchmark::State& state)
{
    const QByteArray rtf = tableRow(int(state.range(0)));
    int characters = 0;
    for (auto _ : state) {
        const auto document = built(*RtfFlattener::flatten(rtf));
        characters = document->characterCount();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * rtf.size());
    state.counters["chars"] = characters;
}
BENCHMARK(readRtfRow)
    ->Arg(25'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("max", worstOf);

void layOut(benchmark::State& state, const QByteArray& html)
{
    int characters = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto document = built(HtmlFlattener::flatten(html));
        state.ResumeTiming();
        document->setTextWidth(kPaneWidth);
        benchmark::DoNotOptimize(document->size());
        characters = document->characterCount();
    }
    state.counters["chars"] = characters;
}

void layOutNestedTables(benchmark::State& state)
{
    layOut(state, nestedTables(int(state.range(0))));
}
BENCHMARK(layOutNestedTables)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("max", worstOf);

void layOutLongText(benchmark::State& state)
{
    QByteArray html = "<html><body>";
    while (html.size() < state.range(0) * 1024 * 1024)
        html += "<p>Some words of a long copied page, <b>bold</b> and <i>not</i>.</p>";
    layOut(state, html + "</body></html>");
}
BENCHMARK(layOutLongText)
    ->Arg(1)
    ->ArgName("MB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("max", worstOf);

} // namespace
