/*
 * Paints the preview pane for each kind of clip it shows, in every visual theme, and checks that
 * the theme's background shows at a corner of each picture. Stage holds the pane inside margins
 * and paints the theme background behind it. The test first writes fixture files to a temporary
 * folder: a picture, a PDF, RTF, HTML, a log and an unrecognised archive. Then, for each theme, it
 * seeds the defaults store, applies the theme and feeds every set of inputs to the pane, waiting
 * for the preview to settle before each grab. The defaults store is installed before any theme
 * call and removed again at the end.
 */
#include "Features/Drawer/Preview/ClipPreviewPane.h"
#include "Features/Drawer/Preview/PdfPagesView.h"
#include "Support/ClipFixtures.h"
#include "Support/FakeSystemTranslator.h"
#include "Support/InMemoryDefaultsStore.h"
#include "Support/PreviewReadiness.h"
#include "Utils/TechBackground.h"
#include "Utils/TechTheme.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The pane on the drawer's background, as it sits in the drawer.
class Stage : public QWidget
{
public:
    // The 16-pixel margins leave a band of background around the pane, so the pixel the test
    // samples at (3, 3) is background rather than pane.
    Stage()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        // The pane gets a fake translator, so painting a shot never calls a real translation
        // service.
        pane = new ClipPreviewPane(std::make_unique<FakeSystemTranslator>(), {}, this);
        layout->addWidget(pane);
        // At 420 by 292 the pane itself gets 388 by 260 once the two 16-pixel margins on each axis
        // are taken off.
        resize(420, 292);
    }
    ClipPreviewPane* pane;

protected:
    // The corner colour the test expects comes from this painting, since the pane stops short of
    // the margins.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        TechBackground::paint(painter, rect(), TechTheme::activeTheme());
    }
};

// Writes the bytes and returns the full path; a failed open is reported, but the path is still
// returned.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

} // namespace

// Every kind of preview painted in both themes: the pane's outline and title are drawn over the
// theme's background. With VELLISENT_SCREENSHOT_DIR set, the pictures are kept there.
TEST(PreviewScreenshot, EveryKindInBothThemes)
{
    // The theme reads its setting from this in-memory store, so later calls to seed() switch
    // themes without touching real settings.
    InMemoryDefaultsStore defaults;
    TechTheme::setDefaultsStore(&defaults);
    QTemporaryDir dir;

    QImage photo(640, 400, QImage::Format_RGB32);
    {
        QPainter painter(&photo);
        QLinearGradient sky(0, 0, 0, 400);
        sky.setColorAt(0, QColor(40, 90, 160));
        sky.setColorAt(1, QColor(240, 180, 90));
        painter.fillRect(photo.rect(), sky);
        painter.setBrush(QColor(30, 60, 40));
        // The ellipse is centred at y 520, below the 400-pixel picture, so only its upper arc
        // shows as a dark hill against the gradient.
        painter.drawEllipse(QPoint(320, 520), 420, 220);
    }
    const QString photoPath = dir.filePath(QStringLiteral("photo.png"));
    photo.save(photoPath);
    const QString pdfPath = dir.filePath(QStringLiteral("report.pdf"));
    {
        // Writer and painter are scoped so the PDF is finished and closed before the pane opens
        // it.
        QPdfWriter writer(pdfPath);
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 28, QFont::Bold));
        painter.drawText(400, 800, QStringLiteral("Quarterly report"));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        for (int line = 0; line < 30; ++line)
            painter.drawText(400, 1400 + line * 320,
                QStringLiteral("Line %1 of the report's first page.").arg(line + 1));
    }
    const QString rtf = write(dir, QStringLiteral("note.rtf"),
        R"({\rtf1\ansi{\fonttbl{\f0 Helvetica;}{\f1 DejaVu Serif;}}{\colortbl;\red200\green30\blue30;})"
        R"(\pard\qc\sa120{\b\fs32 Meeting notes}\par\pard\sa80 {\i Agenda:} budget, {\ul release}, )"
        R"({\strike travel}.\par {\f1 Caf\u233e on Friday} at {\cf1 10:00}.\par})");
    // The image points at a local port, so the shot shows how the HTML preview handles a remote
    // image reference.
    const QString html = write(dir, QStringLiteral("page.html"),
        "<h2>Release checklist</h2><ul><li><b>Build</b> the packages</li><li>Run the "
        "<i>whole</i> test suite</li><li>Tag <code>v0.2</code></li></ul>"
        "<p>A remote picture stays unloaded: <img src=\"http://127.0.0.1:9/x.png\"></p>");
    const QString textFile = write(dir, QStringLiteral("deploy.log"),
        "12:00:01 start deploy\n12:00:04 build ok\n12:00:09 tests ok\n12:00:12 done\n");
    // Bytes in no recognisable format, so the document clip falls back to the file card this shot
    // is named for.
    const QString unknown = write(dir, QStringLiteral("backup.tar.zst"), QByteArray(4096, '\x07'));

    struct Shot
    {
        const char* name;
        ClipPreviewPaneInputs inputs;
    };
    // Every shot turns OCR and translation on, so the pane is pictured with both features
    // available.
    auto inputsFor = [](std::optional<ClipItem> clip) {
        ClipPreviewPaneInputs inputs;
        inputs.clip = std::move(clip);
        inputs.imageOCREnabled = true;
        inputs.translationEnabled = true;
        return inputs;
    };
    // The result shot adds a titled translation to a text clip; the busy shot marks an OCR run as
    // under way on the picture.
    ClipPreviewPaneInputs result
        = inputsFor(clipOf(ClipType::text, QStringLiteral("The house is very big.")));
    result.proResultTitle = QStringLiteral("Translation");
    result.proResultText = QStringLiteral("La casa es muy grande.");
    ClipPreviewPaneInputs busy = inputsFor(clipOf(ClipType::media, std::nullopt, photoPath));
    busy.proBusyState = ProBusyKind::imageOCR;
    const QList<Shot> shots {
        { "text",
            inputsFor(clipOf(ClipType::text,
                QStringLiteral("Thanks, see you at 3 pm!\nThe room is on the second floor."))) },
        { "rtf", inputsFor(clipOf(ClipType::rtf, QStringLiteral("Meeting notes"), rtf)) },
        { "html", inputsFor(clipOf(ClipType::html, QStringLiteral("Release checklist"), html)) },
        { "picture", inputsFor(clipOf(ClipType::media, std::nullopt, photoPath)) },
        { "pdf", inputsFor(clipOf(ClipType::document, pdfPath)) },
        { "text-file", inputsFor(clipOf(ClipType::document, textFile)) },
        { "file-card", inputsFor(clipOf(ClipType::document, unknown)) },
        { "result", result },
        { "busy", busy },
        { "empty", inputsFor(std::nullopt) },
    };

    const QString keep = qEnvironmentVariable("VELLISENT_SCREENSHOT_DIR");
    Stage stage;
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    // A theme is switched by seeding the store and applying it to the application again; every
    // shot is then taken in that theme.
    for (const AppVisualTheme theme : allAppVisualThemes) {
        defaults.seed(QStringLiteral("visual_theme"), rawValue(theme));
        TechTheme::applyToApplication();
        for (const Shot& shot : shots) {
            SCOPED_TRACE(shot.name);
            // Clearing the pane first makes each shot start from an empty pane instead of changing
            // the previous clip's preview in place.
            stage.pane->setInputs({});
            stage.pane->setInputs(shot.inputs);
            ASSERT_TRUE(QTest::qWaitFor([&] { return previewSettled(*stage.pane); }, 20000));
            // name is a C string, so it is compared through std::string rather than by pointer.
            if (shot.name == std::string("pdf")) {
                // The page is rendered on its own after the document is open: wait for it at
                // the width it is shown at.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        const auto* pages = stage.pane->findChild<PdfPagesView*>();
                        return pages && pages->shownWidth(0) > 0
                            && pages->shownWidth(0) == pages->wantedWidth(0);
                    },
                    20000));
            }
            const QImage image = stage.grab().toImage();
            // The sampled pixel lies in the margin, so its red channel must be within 12 of the
            // theme's backgroundTertiary red.
            const QColor corner = image.pixelColor(3, 3);
            EXPECT_NEAR(corner.red(), TechTheme::palette(theme).backgroundTertiary.red(), 12);
            if (!keep.isEmpty()) {
                QDir().mkpath(keep);
                // Files are named preview-<shot>-day or preview-<shot>-night; any theme other than
                // glassDay is saved as night.
                image.save(QDir(keep).filePath(
                    QStringLiteral("preview-%1-%2.png")
                        .arg(QLatin1String(shot.name),
                            theme == AppVisualTheme::glassDay ? QStringLiteral("day")
                                                              : QStringLiteral("night"))));
            }
        }
    }
    // defaults is about to go out of scope, so the theme is made to stop pointing at it.
    TechTheme::setDefaultsStore(nullptr);
}
