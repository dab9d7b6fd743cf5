// The pipeline as the running program drives it: the real monitor polling the X server's
// clipboard, other X clients copying, a SQLite file, the vocabulary file and the real actions.

#include "Platform/X11Clipboard.h"
#include "Pro/Vocabulary/VocabularyStore.h"
#include "Services/Clipboard/ClipActionDispatcher.h"
#include "Services/Clipboard/ClipboardMonitorTestSupport.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/RenderedText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

namespace {

using namespace monitortest;

// A fixture whose monitor is started on the real X11 clipboard, so captures come from its own
// polling of copies made by other clients.
class ClipPipelineEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.dir.isValid());
        monitor = &harness.create(clipboard, activeWindow, keystrokes);
        monitor->start();
    }

    // Turns on the single default stage for `plugin` and turns every other stage off.
    void enableOnly(BuiltInClipPlugin plugin)
    {
        QList<ClipPipelineStageConfiguration> stages = defaultPostCaptureStages();
        for (auto& stage : stages) {
            stage.enabled = stage.pluginID == builtInPluginID(plugin);
        }
        harness.settings.setPostCapturePipelineStages(stages);
    }

    MonitorHarness harness;
    X11Clipboard clipboard;
    NoActiveWindow activeWindow;
    CountingKeystrokes keystrokes;
    ClipboardMonitorService* monitor = nullptr;
};

TEST_F(ClipPipelineEndToEndTest, ACopiedWordGoesToTheVocabularyWithoutADerivedClip)
{
    // The vocabulary stage stores the word and saves no derived clip.
    enableOnly(BuiltInClipPlugin::addToVocabulary);
    QSignalSpy finished(&monitor->actionDispatcher(), &ClipActionDispatcher::runFinished);

    harness.copyTextExternally(clipboard, "Serendipity");
    ASSERT_TRUE(harness.waitForRows(1, 10000));
    // The run may finish before the wait starts; a count of one already recorded passes as well.
    ASSERT_TRUE(finished.wait(10000) || finished.count() == 1);

    const QList<VocabularyItem> words = harness.vocabulary.allItems();
    ASSERT_EQ(words.size(), 1);
    EXPECT_TRUE(harness.derivedRows().isEmpty());
    EXPECT_EQ(monitor->bannerMessage(), QString("Post-copy pipeline complete."));
    // The signal's first argument carries the trigger of the run that finished.
    EXPECT_EQ(
        finished.first().first().value<ClipPipelineTrigger>(), ClipPipelineTrigger::postCapture);
}

TEST_F(ClipPipelineEndToEndTest, ACopiedResultIsNeverCapturedBack)
{
    harness.copyTextExternally(clipboard, "Bonjour");
    ASSERT_TRUE(harness.waitForRows(1, 10000));
    const ClipItem source = harness.rows().first();

    // Publishing a system translation sets the shown result that the copy below saves and writes
    // out.
    monitor->publishSystemTranslation("Hello", source);
    monitor->copyProResultToPasteboard(source);
    ASSERT_TRUE(harness.settle());
    EXPECT_EQ(monitor->bannerMessage(), QString("Result copied and saved."));
    // Reads the X clipboard as another client would, to check what the write put there.
    ASSERT_EQ(clipboardData("text/plain").output, QByteArray("Hello"));

    // Several polls later: the original and the saved result, nothing captured from our write.
    ASSERT_TRUE(harness.advancePolls());
    const QList<ClipItem> rows = harness.rows();
    ASSERT_EQ(rows.size(), 2);
    // Newest first: the saved result, linked to the source clip, sits above the original.
    EXPECT_EQ(rows[0].origin, ClipOrigin::proDerived);
    EXPECT_EQ(rows[0].derivedFromClipID, source.id);
    EXPECT_EQ(rows[1].id, source.id);

    // Another program copying the same text afterwards is a capture of its own.
    harness.copyTextExternally(clipboard, "Hello");
    EXPECT_TRUE(harness.waitForRows(3, 10000));
}

TEST_F(ClipPipelineEndToEndTest, ACopiedPictureWithWordsGivesADerivedTextClip)
{
    enableOnly(BuiltInClipPlugin::imageOCR);
    // Recognition is set to a single language, English.
    harness.settings.setProOCRLanguagesText(QStringLiteral("en-US"));
    const QString pngPath = harness.dir.filePath("words.png");
    // Renders the two lines into a PNG that the other client then offers as image/png.
    writeFile(pngPath, renderedTextPNG({ "Invoice number 4217", "Paid in full" }));
    QSignalSpy finished(&monitor->actionDispatcher(), &ClipActionDispatcher::runFinished);
    QSignalSpy banners(monitor, &ClipboardMonitorService::bannerMessageChanged);

    harness.copyExternally(clipboard, { "--format", "image/png=" + pngPath });
    // Real recognition can be slow, hence the long limit.
    ASSERT_TRUE(runUntil([&] { return finished.count() > 0; }, 60000));
    // Lets the banner and result updates queued after runFinished arrive before they are checked.
    QCoreApplication::processEvents();

    ASSERT_GE(banners.count(), 1);
    EXPECT_EQ(
        banners.first().first().value<std::optional<QString>>(), QString("Running image OCR..."));
    const QList<ClipItem> rows = harness.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].type, ClipType::media);
    EXPECT_EQ(rows[0].origin, ClipOrigin::proDerived);
    EXPECT_EQ(rows[0].derivedFromClipID, rows[1].id);
    const QString text = rows[0].plainText.value_or(QString());
    // Checks words rather than the exact text, since the recognised spacing and line breaks may
    // vary.
    EXPECT_TRUE(text.contains("Invoice")) << qPrintable(text);
    EXPECT_TRUE(text.contains("4217")) << qPrintable(text);
    EXPECT_TRUE(text.contains("Paid")) << qPrintable(text);
    // Automatic OCR shows its result titled "Text" and ends with the banner cleared.
    EXPECT_EQ(monitor->proResultTitle(), QString("Text"));
    EXPECT_FALSE(monitor->bannerMessage());
    EXPECT_FALSE(monitor->proBusyState());
}

// The AI endpoint is a real HTTP server on 127.0.0.1 answering like an OpenAI-compatible one.
class ClipPipelineAITest : public ClipPipelineEndToEndTest
{
protected:
    void SetUp() override
    {
        ClipPipelineEndToEndTest::SetUp();
        // The base URL ends in a slash, yet the request path checked below has no doubled slash.
        harness.settings.setProAIBaseURL(server.origin() + "/v1/");
        harness.settings.setProAIModel(QStringLiteral("local-model"));
        harness.settings.setProAIAPIKey(QStringLiteral("sk-test"));
    }

    void answer(int status, const QByteArray& body)
    {
        LoopbackHttpServer::Response response;
        response.status = status;
        response.body = body;
        // Successful answers are sent as JSON, failures as HTML, as a real server might do.
        response.headers = { { "Content-Type", status == 200 ? "application/json" : "text/html" } };
        server.respond("/v1/chat/completions", response);
    }

    // Builds a one-choice chat completion body whose assistant message carries `content`.
    static QByteArray completion(const QString& content)
    {
        return QJsonDocument(
            QJsonObject { { "choices",
                QJsonArray { QJsonObject { { "message",
                    QJsonObject { { "role", "assistant" }, { "content", content } } } } } } })
            .toJson(QJsonDocument::Compact);
    }

    // Copies `text` from another client and waits for its post-capture run to end, or for the
    // banner `refusal` when no run may start.
    ClipItem copyAndRun(const QString& text, const std::optional<QString>& refusal = {})
    {
        // The spy is created before the copy, so a run that ends quickly is still counted.
        QSignalSpy finished(&monitor->actionDispatcher(), &ClipActionDispatcher::runFinished);
        const int before = static_cast<int>(harness.rows().size());
        harness.copyTextExternally(clipboard, text);
        EXPECT_TRUE(runUntil(
            [&] {
                // The capture is shown by a new row; the end is either a finished run or, when a
                // refusal is expected, that banner.
                return harness.rows().size() > before
                    && (refusal ? monitor->bannerMessage() == refusal : finished.count() > 0);
            },
            20000));
        QCoreApplication::processEvents();
        // Finds the captured clip by its text among the original rows, skipping any derived row.
        for (const ClipItem& clip : harness.rows()) {
            if (clip.origin == ClipOrigin::original && clip.plainText == text) {
                return clip;
            }
        }
        ADD_FAILURE() << "the copy was not captured";
        return {};
    }

    LoopbackHttpServer server;
};

TEST_F(ClipPipelineAITest, ACopiedTextIsSummarisedWithOneRequestAndSavedOnTop)
{
    enableOnly(BuiltInClipPlugin::summarizeText);
    // The padding around the answer is trimmed before the result is saved, giving "- a short
    // summary".
    answer(200, completion("  - a short summary\n"));

    const ClipItem captured = copyAndRun("Vellisent keeps every copied text in a local history.");

    const QList<LoopbackHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    const LoopbackHttpServer::Request& request = requests.first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-test");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // QJsonObject sorts its keys, so this checks that the body has exactly these three fields.
    EXPECT_EQ(body.keys(), (QStringList { "messages", "model", "temperature" }));
    EXPECT_EQ(body.value("model").toString(), "local-model");
    EXPECT_EQ(body.value("temperature").toDouble(), 0.2);
    EXPECT_EQ(body.value("messages").toArray(),
        (QJsonArray { QJsonObject { { "role", "system" },
                          { "content",
                              "You are a concise summarization assistant. Summarize the user's "
                              "clipboard text into short bullet points. Return only the "
                              "summary." } },
            QJsonObject { { "role", "user" },
                { "content", "Vellisent keeps every copied text in a local history." } } }));

    const QList<ClipItem> rows = harness.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].origin, ClipOrigin::proDerived);
    EXPECT_EQ(rows[0].plainText, QString("- a short summary"));
    EXPECT_EQ(rows[0].sourceApp, QString("Brevanta Pro"));
    EXPECT_EQ(rows[0].derivedFromClipID, captured.id);
    EXPECT_EQ(monitor->clips().first().id, rows[0].id);
    EXPECT_EQ(monitor->proResultTitle(), QString("AI Summary ready"));
    EXPECT_EQ(monitor->proResultClipID(), captured.id);
    EXPECT_FALSE(monitor->bannerMessage());

    // The saved summary is not offered again: still one request, still two clips.
    ASSERT_TRUE(harness.advancePolls());
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(harness.rows().size(), 2);
}

TEST_F(ClipPipelineAITest, WithAIOffNothingIsSent)
{
    enableOnly(BuiltInClipPlugin::translateText);
    harness.settings.setProAIEnabled(false);
    answer(200, completion("never"));

    const QString refusal = QStringLiteral("AI features are switched off in Settings.");
    // The copy is still captured, but the refusal banner replaces the run.
    copyAndRun("Bonjour tout le monde", refusal);
    ASSERT_TRUE(harness.advancePolls());
    ASSERT_TRUE(runUntil([&] { return monitor->actionDispatcher().runsInFlight() == 0; }, 30000));
    EXPECT_EQ(monitor->bannerMessage(), refusal);
    EXPECT_TRUE(harness.derivedRows().isEmpty());

    // Clearing the banner shows that the manual translate below sets the refusal again,
    // synchronously and without the busy state.
    monitor->setBannerMessage(std::nullopt);
    monitor->runAITranslate(harness.rows().first());
    EXPECT_EQ(monitor->bannerMessage(), refusal);
    EXPECT_FALSE(monitor->proBusyState());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ClipPipelineAITest, AFailingEndpointStoresNothing)
{
    enableOnly(BuiltInClipPlugin::summarizeText);
    // An HTML error page with status 500, so the stage fails.
    answer(500, "<html><body>Internal Server Error</body></html>");
    monitor->setBannerMessage(QStringLiteral("earlier banner"));

    const ClipItem captured = copyAndRun("Some text to summarise");
    // One request was sent and nothing was saved for it.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(harness.derivedRows().isEmpty());
    // A failed stage never reaches the banner of a post-capture run.
    EXPECT_EQ(monitor->bannerMessage(), QString("earlier banner"));

    // The same failure from the preview pane's Translate.
    QSignalSpy finished(&monitor->actionDispatcher(), &ClipActionDispatcher::runFinished);
    monitor->runAITranslate(captured);
    // A manual translate sets the busy state before returning, unlike a post-capture run.
    EXPECT_EQ(monitor->proBusyState(), ProBusyKind::aiTranslate);
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(monitor->bannerMessage(), QString("No translated text returned."));
    EXPECT_FALSE(monitor->proBusyState());
    // The failing endpoint was asked once more, and still nothing was saved.
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(harness.derivedRows().isEmpty());
}

} // namespace
