#include "Features/Drawer/Preview/PdfPagesView.h"

#include "Features/Drawer/DrawerSelectionResetSignal.h"
#include "Features/Drawer/DrawerTestFixture.h"
#include "Features/Drawer/DrawerView.h"
#include "Features/Drawer/Preview/ClickableFilePreview.h"
#include "Features/Drawer/Preview/ClipContentPreview.h"
#include "Features/Drawer/Preview/DocumentPreviewWindowController.h"
#include "Features/Drawer/Preview/FileInfoCard.h"
#include "Features/Drawer/Preview/FilePreview.h"
#include "Platform/ApertiumSystemTranslator.h"
#include "Support/ClipFixtures.h"
#include "Support/HostilePdfs.h"
#include "Support/NumberedPdf.h"
#include "Support/PreviewReadiness.h"
#include "Support/ProcessTable.h"
#include "Support/SavedEnvironment.h"
#include "Support/StallMeter.h"

#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

// Puts another renderer in the real one's place for the life of this object.
class RendererSwap
{
public:
    explicit RendererSwap(const QString& program)
    {
        if (!program.isEmpty())
            qputenv("VELLISENT_RENDERER", program.toLocal8Bit());
    }

private:
    SavedEnvironment m_saved { "VELLISENT_RENDERER" };
};

QString tool(const char* name)
{
    return QStringLiteral(VELLISENT_TEST_TOOLS_DIR "/") + QLatin1String(name);
}

bool processGone(qint64 pid)
{
    return pid > 0 && !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// A process's RLIMIT_AS in bytes, 0 when unknown, -1 when unlimited.
qint64 addressSpaceLimitOf(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : limits.readAll().split('\n')) {
        if (!line.startsWith("Max address space"))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 4)
            return 0;
        return fields.at(3) == "unlimited" ? -1 : fields.at(3).toLongLong();
    }
    return 0;
}

// Processor time of the children this process has reaped so far, in milliseconds.
qint64 reapedChildrenProcessorMs()
{
    rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// The renderer of a view while one runs for it, else 0.
qint64 rendererOf(const PdfPagesView& view)
{
    return view.client() ? view.client()->rendererProcessId() : 0;
}

} // namespace

// A renderer that never answers, one that runs out of memory, one that lies about the size of
// its answer, a page tree that loops inside the PDF library, a file that is no PDF and a
// renderer that is not there: each ends on the file's
// card with a line saying why, the renderer process is gone, and the GUI thread never waited.
TEST(PdfPagesView, HostileRenderersAndFilesEndOnTheCardWithTheRendererGone)
{
    QTemporaryDir dir;
    const QString good = writeNumberedPdf(dir.filePath(QStringLiteral("good.pdf")), 3);
    const QString loop = dir.filePath(QStringLiteral("loop.pdf"));
    ASSERT_TRUE(HostilePdfs::write(loop, HostilePdfs::loop()));
    const QString garbage = dir.filePath(QStringLiteral("garbage.pdf"));
    ASSERT_TRUE(HostilePdfs::write(garbage, "%PDF-1.4\n" + QByteArray(20000, '\x9c')));

    using Failure = PdfRenderClient::Failure;
    struct Case
    {
        const char* name;
        QString renderer; // empty: the real one
        QString file;
        Failure failure;
    };
    const QList<Case> cases {
        { "renderer that never answers", tool("pdf-renderer-silent"), good, Failure::timedOut },
        { "renderer that exhausts memory", tool("pdf-renderer-greedy"), good, Failure::stopped },
        { "renderer that claims a 2 GiB page", tool("pdf-renderer-lying"), good, Failure::stopped },
        { "page tree that loops", {}, loop, Failure::timedOut },
        { "not a PDF", {}, garbage, Failure::unreadable },
        { "no renderer", dir.filePath(QStringLiteral("missing-renderer")), good,
            Failure::rendererMissing },
    };
    {
        // The process's first painted preview loads the fonts and the style, which on a busy
        // machine can take longer than the bound; that is the test's start, not a wait.
        ClipContentPreview warmUp(clipOf(ClipType::text, QStringLiteral("warm up")), nullptr);
        warmUp.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&warmUp));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RendererSwap swap(c.renderer);
        StallMeter meter;
        ClipContentPreview preview(clipOf(ClipType::document, c.file), nullptr);
        preview.resize(388, 200);
        preview.show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return qobject_cast<ClickableFilePreview*>(preview.content()); }, 10000));
        FilePreview* file = static_cast<ClickableFilePreview*>(preview.content())->filePreview();
        // While a renderer works on the file the GUI thread turns, however slow the machine; a
        // GUI thread that waited for the renderer would see none of that time.
        meter.watch([&] {
            const auto* view = file->findChild<PdfPagesView*>();
            return view && rendererOf(*view) > 0 && file->kind() != FilePreview::Kind::card;
        });
        qint64 renderer = 0;
        // The memory limit it runs under, read while it runs (its sandbox lets it report
        // nothing outside itself).
        qint64 addressLimit = 0;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (auto* view = file->findChild<PdfPagesView*>())
                    renderer = std::max(renderer, rendererOf(*view));
                if (renderer > 0 && addressLimit == 0)
                    addressLimit = addressSpaceLimitOf(renderer);
                return file->kind() == FilePreview::Kind::card;
            },
            (PdfRenderClient::openLimitMs + PdfRenderClient::pageLimitMs)
                    * PdfRenderClient::backstopFactor
                + 10000));
        auto* card = qobject_cast<FileInfoCard*>(file->content());
        ASSERT_TRUE(card);
        EXPECT_EQ(card->note(), PdfRenderClient::describe(c.failure));
        EXPECT_EQ(card->facts().name, QFileInfo(c.file).fileName());
        if (c.failure != Failure::rendererMissing) {
            EXPECT_GT(renderer, 0);
            EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(renderer); }, 5000))
                << "renderer " << renderer << " still there";
        }
        // Only the renderers that run to their time limit leave a span that every healthy run
        // sees; the others may end before the loop's next tick.
        if (c.failure == Failure::timedOut) {
            EXPECT_GE(meter.turnsWhileUnderWay(), 1) << "the GUI thread waited for the renderer";
        }
        meter.stopWatching();
        // The looping one runs until its time limit, long enough to be seen.
        if (c.file == loop) {
            EXPECT_GT(addressLimit, 0);
            EXPECT_LE(addressLimit, PdfRenderClient::memoryLimitBytes)
                << "the renderer ran without its limit";
        }
    }
}

// Going from a renderer stuck on a looping file to the next clip kills it at once, without
// waiting for its time limit.
TEST(PdfPagesView, MovingOnKillsTheRenderer)
{
    QTemporaryDir dir;
    const QString loop = dir.filePath(QStringLiteral("loop.pdf"));
    ASSERT_TRUE(HostilePdfs::write(loop, HostilePdfs::loop()));
    auto view = std::make_unique<PdfPagesView>(loop, false);
    view->resize(300, 300);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rendererOf(*view) > 0; }, 5000));
    const qint64 renderer = rendererOf(*view);
    // Stuck: past its start, spending its processor time in the loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ProcessTable::cpuMs(renderer) >= 200; }, 30000));
    const qint64 reapedBefore = reapedChildrenProcessorMs();
    const qint64 spentBefore = ProcessTable::cpuMs(renderer);
    view.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(renderer); }, 3000));
    // Its whole processor time, counted when it was reaped: far from the limit that would have
    // ended it, so the move ended it and not the limit, on any machine.
    EXPECT_LT(
        reapedChildrenProcessorMs() - reapedBefore - spentBefore, PdfRenderClient::pageLimitMs / 4)
        << "the renderer ran on after the view went";
}

// A renderer runs only while a view shows its PDF: the document window closed, or the drawer's
// pane hidden, its renderer ends; shown again, the pages it showed are there at once and a new
// renderer renders what comes into view. A view made where nothing shows it keeps none.
TEST(PdfPagesView, AHiddenViewLetsItsRendererGo)
{
    QTemporaryDir dir;
    const QString pdf = writeNumberedPdf(dir.filePath(QStringLiteral("report.pdf")), 4);

    // The document window, closed as its close button does.
    DocumentPreviewWindowController::shared().show(
        QUrl::fromLocalFile(pdf), QStringLiteral("report.pdf"));
    QWidget* window = DocumentPreviewWindowController::shared().window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    PdfPagesView* inWindow = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            inWindow = window->findChild<PdfPagesView*>();
            return inWindow && inWindow->shownWidth(0) > 0;
        },
        20000));
    const qint64 windowRenderer = rendererOf(*inWindow);
    ASSERT_GT(windowRenderer, 0);
    window->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(windowRenderer); }, 3000))
        << "the closed window's renderer stayed";

    // The pane's view: hidden with the drawer, shown again when it opens.
    QWidget drawer;
    drawer.resize(400, 300);
    auto* pane = new PdfPagesView(pdf, false, &drawer);
    pane->resize(400, 300);
    drawer.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstPageSharp(pane); }, 20000));
    const qint64 first = rendererOf(*pane);
    ASSERT_GT(first, 0);
    drawer.hide();
    EXPECT_EQ(pane->client(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(first); }, 3000));
    drawer.show();
    EXPECT_TRUE(firstPageSharp(pane)) << "the page shown before is there at once";
    EXPECT_EQ(pane->pageCount(), 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rendererOf(*pane) > 0; }, 5000));
    EXPECT_NE(rendererOf(*pane), first);
    pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->shownWidth(3) > 0; }, 20000))
        << "the new renderer renders the pages that come into view";

    // Made for a view nothing shows (the pane filled while the drawer is closed).
    PdfPagesView unseen(pdf, false);
    const qint64 unseenRenderer = rendererOf(unseen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return unseen.pageCount() == 4; }, 20000));
    EXPECT_EQ(unseen.client(), nullptr) << "a renderer ran for a view nothing shows";
    if (unseenRenderer > 0) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(unseenRenderer); }, 3000));
    }
}

// 50,000 pages and a stream that expands to 2 GiB, as the selected clip of a drawer: the GUI
// keeps turning throughout. The long document shows its first page; the bomb takes the renderer
// past its memory limit and ends on the card.
TEST(PdfPagesView, LargeDocumentsInTheDrawerKeepTheGuiTurning)
{
    QTemporaryDir dir;
    const QString many = dir.filePath(QStringLiteral("many-pages.pdf"));
    ASSERT_TRUE(HostilePdfs::write(many, HostilePdfs::manyPages(50000)));
    const QString bomb = dir.filePath(QStringLiteral("flate-bomb.pdf"));
    ASSERT_TRUE(HostilePdfs::write(bomb, HostilePdfs::flateBomb(2048)));

    struct Case
    {
        QString file;
        int pages;
        FilePreview::Kind kind;
    };
    for (const Case& c : { Case { many, 50000, FilePreview::Kind::pdf },
             Case { bomb, 1, FilePreview::Kind::card } }) {
        SCOPED_TRACE(c.file.toStdString());
        DrawerTestFixture f;
        f.add(ClipType::document, c.file);
        DrawerSelectionResetSignal reset;
        StallMeter meter;
        DrawerView drawer(
            *f.monitor, *f.settings, reset, [](const ClipItem&) {}, [] {},
            std::make_unique<ApertiumSystemTranslator>());
        // Counted while the file is opened and its first page rendered or the renderer stopped:
        // the renderer's work, during which the GUI thread must go on turning.
        meter.watch([&] {
            const auto* file = drawer.findChild<FilePreview*>();
            const auto* pages = file ? file->findChild<PdfPagesView*>() : nullptr;
            return pages && rendererOf(*pages) > 0 && !firstPageSharp(pages)
                && file->kind() != FilePreview::Kind::card;
        });
        drawer.resize(420, 900);
        drawer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&drawer));
        ASSERT_TRUE(QTest::qWaitFor([&] { return drawer.findChild<FilePreview*>(); }, 10000));
        FilePreview* file = drawer.findChild<FilePreview*>();
        // The bomb opens, and goes over the limit rendering its page.
        ASSERT_TRUE(QTest::qWaitFor([&] { return file->kind() == c.kind; },
            (PdfRenderClient::openLimitMs + PdfRenderClient::pageLimitMs)
                    * PdfRenderClient::backstopFactor
                + 10000));
        if (c.kind == FilePreview::Kind::pdf) {
            auto* pages = qobject_cast<PdfPagesView*>(file->content());
            ASSERT_TRUE(pages);
            EXPECT_EQ(pages->pageCount(), c.pages);
            EXPECT_TRUE(QTest::qWaitFor([&] { return pages->shownWidth(0) > 0; },
                PdfRenderClient::pageLimitMs * PdfRenderClient::backstopFactor + 5000));
            EXPECT_EQ(pages->shownWidth(0), pages->wantedWidth(0)) << "the first page is sharp";
        } else {
            auto* card = qobject_cast<FileInfoCard*>(file->content());
            ASSERT_TRUE(card);
            EXPECT_EQ(card->note(), PdfRenderClient::describe(PdfRenderClient::Failure::stopped));
        }
        EXPECT_GE(meter.turnsWhileUnderWay(), 1) << "the GUI thread waited for the renderer";
        meter.stopWatching();
    }
}

// In the document window: Ctrl++ / Ctrl+- / Ctrl+wheel zoom, Ctrl+0 fits the width again, and
// the pages in view are rendered anew at the zoom; pages come and go as they scroll by.
TEST(PdfPagesView, TheDocumentWindowZoomsAndRendersPagesAsTheyComeIntoView)
{
    QTemporaryDir dir;
    const QString pdf = writeNumberedPdf(dir.filePath(QStringLiteral("report.pdf")), 12);
    DocumentPreviewWindowController::shared().show(
        QUrl::fromLocalFile(pdf), QStringLiteral("report.pdf"));
    QWidget* window = DocumentPreviewWindowController::shared().window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    PdfPagesView* pages = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pages = window->findChild<PdfPagesView*>();
            return pages && pages->shownWidth(0) > 0;
        },
        20000));
    const auto settled = [&] {
        return QTest::qWaitFor(
            [&] { return pages->shownWidth(0) == pages->wantedWidth(0); }, 20000);
    };
    ASSERT_TRUE(settled());
    const int fitted = pages->wantedWidth(0);
    EXPECT_EQ(pages->horizontalScrollBar()->maximum(), 0) << "the fitted page needs no panning";

    struct Step
    {
        const char* name;
        std::function<void()> act;
        double zoom;
    };
    const auto key
        = [&](Qt::Key k) { return [&, k] { QTest::keyClick(window, k, Qt::ControlModifier); }; };
    const auto wheel = [&](int delta) {
        return [&, delta] {
            const QPointF at(pages->viewport()->width() / 2.0, 40);
            QWheelEvent event(at, pages->viewport()->mapToGlobal(at), {}, QPoint(0, delta),
                Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(pages->viewport(), &event);
        };
    };
    const QList<Step> steps {
        { "Ctrl++", key(Qt::Key_Plus), 1.25 },
        { "Ctrl+=", key(Qt::Key_Equal), 1.25 * 1.25 },
        { "Ctrl+-", key(Qt::Key_Minus), 1.25 },
        { "Ctrl+0", key(Qt::Key_0), 1.0 },
        { "Ctrl+wheel down", wheel(-120), 0.8 },
        { "Ctrl+wheel up", wheel(240), 1.25 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_NEAR(pages->zoom(), step.zoom, 1e-6);
        EXPECT_NEAR(pages->wantedWidth(0), fitted * step.zoom, 2);
        EXPECT_TRUE(settled()) << "rendered anew at " << pages->wantedWidth(0) << ", shows "
                               << pages->shownWidth(0);
    }
    EXPECT_GT(pages->horizontalScrollBar()->maximum(), 0) << "a zoomed page pans";

    // At the end of the document the last page is rendered and the first let go.
    QScrollBar* bar = pages->verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pages->shownWidth(11) > 0; }, 20000));
    EXPECT_EQ(pages->shownWidth(0), 0);
    window->close();
}
