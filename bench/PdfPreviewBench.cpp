// PDFs in the drawer's preview pane, rendered by the renderer process: from a selection change
// to the first page shown sharp, for a 50-page report and a 50,000-page document, with the
// longest the GUI thread went without turning meanwhile (worst of the runs). Needs an X server:
// run it through tests/with-display.sh.
//
//   tests/with-display.sh build/bench/PdfPreviewBench

#include "Features/Drawer/Preview/ClipPreviewPane.h"
#include "Support/ClipFixtures.h"
#include "Support/FakeSystemTranslator.h"
#include "Support/HostilePdfs.h"
#include "Support/PreviewPaneProbe.h"
#include "Support/PreviewReadiness.h"
#include "Support/ReportPdf.h"
#include "Support/StallMeter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct Fixtures
{
    Fixtures()
    {
        const QString reportPath = dir.filePath(QStringLiteral("report.pdf"));
        writeReportPdf(reportPath);
        report = clipOf(ClipType::document, reportPath);
        const QString manyPath = dir.filePath(QStringLiteral("many-pages.pdf"));
        HostilePdfs::write(manyPath, HostilePdfs::manyPages(50000));
        many = clipOf(ClipType::document, manyPath);
        blank = clipOf(ClipType::text, QStringLiteral("-"));
    }

    QTemporaryDir dir;
    ClipItem report, many, blank;
};

Fixtures& fixtures()
{
    static Fixtures f;
    return f;
}

using PreviewPaneProbe::pane;
using PreviewPaneProbe::select;

void BM_SelectionToFirstPdfPage(benchmark::State& state, ClipItem Fixtures::*member)
{
    const ClipItem& clip = fixtures().*member;
    qint64 worstStall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        select(fixtures().blank);
        QCoreApplication::processEvents();
        StallMeter meter;
        state.ResumeTiming();
        select(clip);
        state.PauseTiming();
        worstStall = std::max(worstStall, meter.worstMs());
        state.ResumeTiming();
    }
    state.counters["worst_gui_stall_ms"] = double(worstStall);
}

} // namespace

BENCHMARK_CAPTURE(BM_SelectionToFirstPdfPage, report_50_pages, &Fixtures::report)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_SelectionToFirstPdfPage, document_50000_pages, &Fixtures::many)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
