// HTML to text (the clipboard reader's step for a copied HTML clip) on documents shaped like the
// ones that used to stall the capture: 10,000 and 50,000 nested <div>s, and tables of 1 and 8 MB.
// The time should grow with the size alone, never with the nesting depth.
//
// Reported: real time per document, bytes_per_second, "peak_mb" = the process's peak resident
// memory so far (VmHWM; the benchmarks run from the smallest document to the largest).

#include "Support/BenchProbes.h"
#include "Utils/HtmlTextExtractor.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

void run(benchmark::State& state, const QString& html)
{
    qsizetype characters = 0;
    for (auto _ : state) {
        const QString text = HtmlTextExtractor::plainText(html);
        characters = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * html.toUtf8().size());
    state.counters["html_kb"] = double(html.toUtf8().size()) / 1024.0;
    state.counters["text_chars"] = double(characters);
    state.counters["peak_mb"] = double(statusKiB("VmHWM")) / 1024.0;
}

void nestedDivs(benchmark::State& state)
{
    const int depth = int(state.range(0));
    run(state,
        QStringLiteral("<html><body>") + QStringLiteral("<div>").repeated(depth)
            + QStringLiteral("deep") + QStringLiteral("</div>").repeated(depth)
            + QStringLiteral("</body></html>"));
}
BENCHMARK(nestedDivs)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

void table(benchmark::State& state)
{
    const qsizetype target = state.range(0) * 1024 * 1024;
    QString html = QStringLiteral("<html><body><table>");
    for (int r = 0; html.size() < target; ++r) {
        html += QStringLiteral("<tr>");
        for (int c = 0; c < 8; ++c)
            html += QStringLiteral("<td>r%1 c%2 &amp; more</td>").arg(r).arg(c);
        html += QStringLiteral("</tr>");
    }
    run(state, html + QStringLiteral("</table></body></html>"));
}
BENCHMARK(table)->Arg(1)->Arg(8)->ArgName("MB")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
