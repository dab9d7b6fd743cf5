/*
 * Tests ScreenshotService by putting a folder of fake capture tools, shell scripts written by
 * FakeTools, first on its search path. Each script records the path it was given and then runs a
 * scripted body. This lets the tests check how exit codes, signals and missing files map to
 * errors, and that the capture file and its private folder are gone afterwards. Further tests
 * check which tool is preferred and that a worker blocked on the user does not stall the
 * ProActionPool. The last test runs ScreenshotOCRAction on the fake capture.
 */
#include "Pro/OCR/ScreenshotService.h"

#include "Pro/OCR/OCRService.h"
#include "Pro/OCR/ScreenshotOCRAction.h"
#include "Pro/ProActionPool.h"
#include "Support/ProSettingsFixture.h"
#include "Support/RenderedText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A missing or unopenable file reads as an empty array, which given() turns into an empty path
// meaning no tool ran.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder of fake capture tools standing first on the search path. Each tool writes the path
// it was given to "<tools>/given" before doing what the test asked.
class FakeTools
{
public:
    // Writes the expected capture once, as capture.png in the tools folder; scripts copy it from
    // $CAPTURE to the path they were given.
    FakeTools()
    {
        png = renderedTextPNG({ QStringLiteral("SELECTED AREA") });
        QFile fixture(path("capture.png"));
        fixture.open(QIODevice::WriteOnly);
        fixture.write(png);
    }

    // `body` runs with the capture file in $FILE.
    void install(const QString& name, const QString& body, const QString& fileArgument = "$2")
    {
        QFile script(path(name));
        script.open(QIODevice::WriteOnly);
        // The script sets FILE from the chosen positional parameter, records it in the given file
        // and then runs body; with the default $2 the output path is the tool's second argument.
        script.write(QStringLiteral("#!/bin/sh\nFILE=%1\necho \"$FILE\" > '%2'\n%3\n")
                         .arg(fileArgument, path("given"), body)
                         .toUtf8());
        // Owner-executable, so the service can start the script from the search path.
        script.setPermissions(
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    // Trimmed because echo ends the recorded path with a newline.
    QString given() const { return QString::fromUtf8(readAll(path("given"))).trimmed(); }

    // Removed along with the object, so each table row gets a fresh folder with no given file left
    // from an earlier row.
    QTemporaryDir dir;
    QByteArray png;
};

TEST(ScreenshotServiceTest, MapsTheToolsOutcomeAndLeavesNoFileBehind)
{
    // The rows cover a failing exit, death by signal, success with no file, a file written before
    // a failing exit (still cancelled, so the exit status decides), a normal capture, and two
    // other calling conventions.
    const struct
    {
        const char* label;
        const char* tool;
        QString body;
        // Which positional parameter holds the output path in this tool's calling convention.
        QString fileArgument;
        std::optional<ProActionError::Kind> error; // absent: the capture's bytes come back
        const char* text;
    } table[] = {
        { "cancelled", "maim", "exit 1", "$2", ProActionError::Kind::screenshotCancelled,
            "Screenshot OCR was cancelled." },
        { "killed", "maim", "kill -9 $$", "$2", ProActionError::Kind::screenshotCancelled,
            "Screenshot OCR was cancelled." },
        { "exit 0, no file", "maim", "exit 0", "$2", ProActionError::Kind::missingCaptureFile,
            "Brevanta could not read the captured screenshot. Please try again." },
        { "written, then a failing exit", "maim", "cp \"$CAPTURE\" \"$FILE\"; exit 3", "$2",
            ProActionError::Kind::screenshotCancelled, "Screenshot OCR was cancelled." },
        { "written", "maim", "cp \"$CAPTURE\" \"$FILE\"", "$2", std::nullopt, nullptr },
        { "gnome-screenshot takes -a -f", "gnome-screenshot",
            "[ \"$1 $2\" = \"-a -f\" ] && cp \"$CAPTURE\" \"$FILE\"", "$3", std::nullopt, nullptr },
        { "import takes the file alone", "import", "[ $# -eq 1 ] && cp \"$CAPTURE\" \"$FILE\"",
            "$1", std::nullopt, nullptr },
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.label);
        FakeTools tools;
        // Scripts read the source of the capture from the environment; it is set per row because
        // each row has its own folder.
        qputenv("CAPTURE", tools.path("capture.png").toUtf8());
        tools.install(QString::fromLatin1(row.tool), row.body, row.fileArgument);
        // The tools folder is the only search directory, so no real capture tool can be found.
        const ScreenshotService service(nullptr, { tools.dir.path() });

        const auto captured = service.captureSelectionPNG();

        // Whatever the outcome, the script must have run, its path must end in .png, and neither
        // that file nor its folder may remain.
        const QString given = tools.given();
        ASSERT_FALSE(given.isEmpty()) << "the tool did not run";
        EXPECT_TRUE(given.endsWith(QLatin1String(".png")));
        EXPECT_FALSE(QFileInfo::exists(given)) << "the capture file stays behind";
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(given).absolutePath()))
            << "the private folder stays behind";
        if (row.error) {
            ASSERT_FALSE(captured.ok());
            EXPECT_EQ(captured.error().kind, *row.error);
            EXPECT_EQ(captured.error().description, QString::fromUtf8(row.text));
        } else {
            ASSERT_TRUE(captured.ok()) << captured.error().description.toStdString();
            EXPECT_EQ(captured.value(), tools.png);
        }
    }
}

TEST(ScreenshotServiceTest, ThePreferredToolWinsAndNoToolIsAClearError)
{
    FakeTools tools;
    qputenv("CAPTURE", tools.path("capture.png").toUtf8());
    // A script that exits 1 sits beside one that succeeds; a successful capture shows the
    // succeeding tool was chosen over it.
    tools.install("import", "exit 1", "$1");
    tools.install("maim", "cp \"$CAPTURE\" \"$FILE\"");
    EXPECT_TRUE(ScreenshotService(nullptr, { tools.dir.path() }).captureSelectionPNG().ok());

    QTemporaryDir empty;
    // With no tool on the path the error is screenshotTool, and its description names a tool.
    const auto none = ScreenshotService(nullptr, { empty.path() }).captureSelectionPNG();
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().kind, ProActionError::Kind::screenshotTool);
    EXPECT_TRUE(none.error().description.contains(QStringLiteral("maim")));
}

TEST(ScreenshotServiceTest, WaitingForTheUserHoldsUpNoOtherAction)
{
    FakeTools tools;
    const QString release = tools.path("release");
    // The "user" selects only once the test creates the release file.
    tools.install(
        "maim", QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done; exit 1").arg(release));
    // Two workers, both about to be blocked by the waiting script.
    ProActionPool pool(2);
    const ScreenshotService service(&pool, { tools.dir.path() });

    auto first = pool.run([&] { return service.captureSelectionPNG(); });
    auto second = pool.run([&] { return service.captureSelectionPNG(); });
    // Waits until at least one script has started and recorded its path.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tools.given().isEmpty(); }, 30000));
    // If each blocked capture kept its worker busy, this job would have no worker left and the
    // wait below would time out.
    auto other = pool.run([] { return 42; });

    // Both workers wait for the user, yet the queued job runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.isFinished(); }, 30000));
    // At least one capture must still be waiting when the queued job has already finished.
    EXPECT_FALSE(first.isFinished() && second.isFinished());
    // Creating the release file lets every waiting script exit.
    QFile(release).open(QIODevice::WriteOnly);
    EXPECT_EQ(first.result().error().kind, ProActionError::Kind::screenshotCancelled);
    EXPECT_EQ(second.result().error().kind, ProActionError::Kind::screenshotCancelled);
}

TEST(ScreenshotOCRActionTest, RecognisesTheCaptureAndIgnoresTheContext)
{
    FakeTools tools;
    qputenv("CAPTURE", tools.path("capture.png").toUtf8());
    tools.install("maim", "cp \"$CAPTURE\" \"$FILE\"");
    ProSettingsFixture settings;
    settings.store.setProOCRLanguagesText(QStringLiteral("en-US"));
    // The service searches only the tools folder; the languages come from the settings, as in the
    // image action.
    const ScreenshotOCRAction action(
        std::make_shared<ScreenshotService>(nullptr, QStringList { tools.dir.path() }),
        std::make_shared<OCRService>(), settings.snapshot);

    ProActionContext context;
    context.inputText = QStringLiteral("ignored");
    // Neither context field is used: the image comes from the capture, so the result's imageData
    // equals the fixture bytes.
    context.inputImageData = QByteArray("not this");
    const auto outcome = action.run(context);

    ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
    EXPECT_EQ(outcome.value().text, QStringLiteral("SELECTED AREA"));
    EXPECT_EQ(outcome.value().imageData, tools.png);
    EXPECT_EQ(outcome.value().metadata, (QMap<QString, QString> { { "action", "screenshotOCR" } }));
}

} // namespace
