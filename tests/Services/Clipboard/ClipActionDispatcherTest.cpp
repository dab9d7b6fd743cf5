/*
 * Drives the clip action dispatcher against a monitor on a scripted clipboard and checks banners,
 * result fields, derived rows, busy state and run overlap. The fixture registers one
 * ScriptedProAction per kind in a ProActionEngine. Each action looks up the test's script in
 * `answers` when it is called, and answers with an empty text result when the test set none. Tests
 * start a run on the dispatcher, then wait until it has no runs in flight and the monitor has no
 * pending writes before reading state. The last test swaps the scripted engine for a real summary
 * action over a loopback HTTP server to check the request deadline.
 */
#include "Services/Clipboard/ClipActionDispatcher.h"

#include "Pro/AI/OpenAICompatibleTextAIService.h"
#include "Pro/AI/SummarizeTextAction.h"
#include "Pro/ProActionEngine.h"
#include "Pro/ProActionPool.h"
#include "Services/Clipboard/ClipboardMonitorTestSupport.h"
#include "Settings/SettingsSnapshotPublisher.h"
#include "Support/FakeClipboard.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/ScriptedProAction.h"

#include <QElapsedTimer>
#include <QMimeData>
#include <QSignalSpy>

#include <functional>

namespace {

using namespace monitortest;
using K = ProActionKind;

// Payload bytes written into each picture clip's file; the scripted OCR answers ignore them, so
// only the file's presence matters.
const QString kPicture = QStringLiteral("\x89PNG picture bytes");

// Builds a failed outcome of kind upstream; depending on the run, the description reaches the
// banner or is left out of it.
ProActionOutcome failure(const QString& description)
{
    return ProActionOutcome::failure({ ProActionError::Kind::upstream, description });
}

// A monitor on a scripted clipboard with a dispatcher whose actions answer as the test says.
// Nothing polls: runs are started by calling the dispatcher.
class ClipActionDispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.dir.isValid());
        // One scripted action for each kind the tests touch, kept both in `actions` to count calls
        // by kind and in `registered` for the engine.
        for (const K kind : { K::imageOCR, K::translateText, K::summarizeText, K::rewriteText,
                 K::addToVocabulary }) {
            auto action = std::make_shared<ScriptedProAction>(
                kind, [this, kind](const ProActionContext& context) {
                    // Looked up on every call rather than at registration, so answer() after SetUp
                    // still applies and answers.clear() brings back the empty default.
                    const auto it = answers.find(kind);
                    return it != answers.end()
                        ? it->second(context)
                        : ProActionOutcome(ScriptedProAction::textResult(kind, std::nullopt));
                });
            actions[kind] = action;
            registered.push_back(action);
        }
        // The engine takes the full list once, so every action must be registered before this
        // line.
        engine = std::make_unique<ProActionEngine>(registered);
        // The harness owns the monitor and returns a reference; the fixture keeps only a pointer
        // to it.
        monitor = &harness.create(clipboard, activeWindow, keystrokes);
        // Built last because it needs the monitor, the settings and the engine.
        dispatcher = std::make_unique<ClipActionDispatcher>(
            *monitor, harness.settings, activeWindow, *engine, pool);
    }

    // Replaces any earlier script for the same kind.
    void answer(K kind, std::function<ProActionOutcome(const ProActionContext&)> script)
    {
        answers[kind] = std::move(script);
    }
    void answerText(K kind, const QString& text)
    {
        answer(kind, [kind, text](const ProActionContext&) {
            return ProActionOutcome(ScriptedProAction::textResult(kind, text));
        });
    }

    // Installs the default post-capture stages plus a rewrite stage copied from the last default
    // one, then enables only the stages whose plugin is listed. An empty list turns every stage
    // off. Each stage's plugin ID must map to a built-in plugin, because the lookup result is
    // dereferenced.
    void enableStages(const QList<BuiltInClipPlugin>& plugins)
    {
        QList<ClipPipelineStageConfiguration> stages = defaultPostCaptureStages();
        // The copy keeps the last default stage's other settings, triggers included, so only id,
        // plugin and order differ.
        ClipPipelineStageConfiguration rewrite = stages.last();
        rewrite.id = QStringLiteral("REWRITE");
        rewrite.pluginID = builtInPluginID(BuiltInClipPlugin::rewriteText);
        rewrite.order = 35;
        stages.append(rewrite);
        for (auto& stage : stages) {
            stage.enabled = plugins.contains(*builtInClipPluginForID(stage.pluginID));
        }
        harness.settings.setPostCapturePipelineStages(stages);
    }

    // Stores a media clip with no text whose payload file holds kPicture, so the dispatcher sees
    // an image clip.
    ClipItem picture()
    {
        return harness.store(ClipType::media, std::nullopt, kPicture.toUtf8(), "png");
    }
    ClipItem text(const QString& text) { return harness.store(ClipType::text, text); }

    // Runs `start` and waits for the run it began, if it began one.
    void runAndWait(const std::function<void()>& start)
    {
        // A refused start ends synchronously, so the wait condition below already holds when it is
        // first checked.
        start();
        // A saved result's banner follows the writer's outcome.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return dispatcher->runsInFlight() == 0 && monitor->pendingWrites() == 0; },
            10000));
    }

    // Sums the calls seen by all five scripted actions, whatever their kind.
    int actionCalls() const
    {
        int calls = 0;
        for (const auto& [kind, action] : actions) {
            calls += static_cast<int>(action->seen().size());
        }
        return calls;
    }

    MonitorHarness harness;
    FakeClipboard clipboard;
    NoActiveWindow activeWindow;
    CountingKeystrokes keystrokes;
    ClipboardMonitorService* monitor = nullptr;
    // Keyed by kind and read inside each action call, so tests set a script before starting the
    // run that should use it.
    std::map<K, std::function<ProActionOutcome(const ProActionContext&)>> answers;
    std::map<K, std::shared_ptr<ScriptedProAction>> actions;
    std::vector<std::shared_ptr<const ProAction>> registered;
    std::unique_ptr<ProActionEngine> engine;
    // Destroyed before the dispatcher: the pool waits for its jobs, whose continuations then
    // find the dispatcher still there.
    std::unique_ptr<ClipActionDispatcher> dispatcher;
    // Two workers; RunsWithoutRecognitionOverlap needs two summaries in their stage at the same
    // time.
    ProActionPool pool { 2 };
};

// Each case starts from the same reset state, runs one action and expects one banner: std::nullopt
// means the run cleared the banner, `previous` means it left it alone.
TEST_F(ClipActionDispatcherTest, BannersByScenario)
{
    const QString ocrID = builtInPluginID(BuiltInClipPlugin::imageOCR);
    const QString translateID = builtInPluginID(BuiltInClipPlugin::translateText);
    const QString previous = QStringLiteral("previous banner");

    const struct
    {
        const char* what;
        std::function<void()> start;
        std::optional<QString> banner;
    } cases[] = {
        { "OCR of a text clip", [&] { dispatcher->runImageOCR(text("words")); },
            QString("Select an image clip to run OCR.") },
        { "OCR of a copied image file",
            [&] { dispatcher->runImageOCR(harness.store(ClipType::media, "/home/u/cat.png")); },
            QString("Select an image clip to run OCR.") },
        { "OCR of a picture whose file is gone",
            [&] {
                // Removing the payload file makes the clip no longer count as an image, so the run
                // is refused like a text clip.
                ClipItem clip = picture();
                QFile::remove(*clip.payloadPath);
                dispatcher->runImageOCR(clip);
            },
            QString("Select an image clip to run OCR.") },
        { "OCR with its plugin switched off",
            [&] {
                // Leaving only translation enabled turns the OCR plugin off, which is reported as
                // a failed run, not as a refusal.
                harness.settings.setEnabledPluginIDs({ translateID });
                dispatcher->runImageOCR(picture());
            },
            QString("Image OCR failed: This plugin is disabled in Settings.") },
        { "OCR finding nothing", [&] { dispatcher->runImageOCR(picture()); },
            QString("No text found in image.") },
        { "OCR failing says why instead of finding nothing",
            [&] {
                // For a manual OCR run the failure's own description follows the "Image OCR
                // failed: " prefix.
                answer(K::imageOCR, [](const auto&) {
                    return failure("No text-recognition data is installed for en. Install the "
                                   "package tesseract-ocr-eng.");
                });
                dispatcher->runImageOCR(picture());
            },
            QString("Image OCR failed: No text-recognition data is installed for en. Install the "
                    "package tesseract-ocr-eng.") },
        { "OCR finding text",
            [&] {
                // A successful recognition clears the banner rather than announcing itself.
                answerText(K::imageOCR, "Invoice 42");
                dispatcher->runImageOCR(picture());
            },
            std::nullopt },
        { "translation with AI off",
            [&] {
                harness.settings.setProAIEnabled(false);
                dispatcher->runAITranslate(text("Bonjour"));
            },
            QString("AI features are switched off in Settings.") },
        { "translation of a clip without text", [&] { dispatcher->runAITranslate(picture()); },
            QString("Select a text clip to translate.") },
        { "translation with its plugin switched off",
            [&] {
                harness.settings.setEnabledPluginIDs({ ocrID });
                dispatcher->runAITranslate(text("Bonjour"));
            },
            QString("AI Translate failed: This plugin is disabled in Settings.") },
        { "translation whose stage fails",
            [&] {
                // Unlike OCR, a failing translation stage gives the generic text and not the
                // failure's description.
                answer(K::translateText,
                    [](const auto&) { return failure("AI request failed with status 500."); });
                dispatcher->runAITranslate(text("Bonjour"));
            },
            QString("No translated text returned.") },
        { "translation",
            [&] {
                answerText(K::translateText, "Hello");
                dispatcher->runAITranslate(text("Bonjour"));
            },
            std::nullopt },
        { "empty system translation",
            [&] { dispatcher->publishSystemTranslation(" \n", text("Bonjour")); },
            QString("No translated text returned.") },
        { "failed system translation",
            [&] { dispatcher->reportSystemTranslationFailure("no language pair fr-en"); },
            QString("System translation failed: no language pair fr-en") },
        { "copy without a result",
            [&] {
                // No result at all and a whitespace-only result are told apart: the first cannot
                // be copied, the second is refused at the save.
                monitor->setProResultText(std::nullopt);
                dispatcher->copyProResultToPasteboard(std::nullopt);
            },
            QString("No result to copy.") },
        { "copy of a blank result",
            [&] {
                monitor->setProResultText(QString(" \n"));
                dispatcher->copyProResultToPasteboard(std::nullopt);
            },
            QString("No result to save.") },
        { "copy of a result",
            [&] {
                monitor->setProResultText(QString("Hello"));
                dispatcher->copyProResultToPasteboard(std::nullopt);
            },
            QString("Result copied and saved.") },
        { "copy whose save fails",
            [&] {
                // The trigger aborts every insert into clips, so the derived row cannot be saved;
                // the reset step drops it before the next case.
                harness.sql("CREATE TRIGGER refuse BEFORE INSERT ON clips BEGIN "
                            "SELECT RAISE(ABORT, 'disk on fire'); END;");
                monitor->setProResultText(QString("Hello"));
                dispatcher->copyProResultToPasteboard(std::nullopt);
            },
            QString("Failed to save result.") },
        { "a text copy with only the image stage on",
            [&] {
                // A text clip with only the image stage enabled ends with the banner cleared and
                // no completion message.
                enableStages({ BuiltInClipPlugin::imageOCR });
                dispatcher->runPostCapturePipeline(text("plain words"));
            },
            std::nullopt },
        { "a picture without text, image stage on",
            [&] {
                // The default script answers the image with no text, which still ends with the
                // completion banner.
                enableStages({ BuiltInClipPlugin::imageOCR });
                dispatcher->runPostCapturePipeline(picture());
            },
            QString("Post-copy pipeline complete.") },
        { "a picture with text, image stage on",
            [&] {
                enableStages({ BuiltInClipPlugin::imageOCR });
                answerText(K::imageOCR, "Invoice 42");
                dispatcher->runPostCapturePipeline(picture());
            },
            std::nullopt },
        { "a picture whose recognition fails after capture says nothing of it",
            [&] {
                // After capture a recognition failure is not reported: the banner ends cleared,
                // unlike the manual OCR case above.
                enableStages({ BuiltInClipPlugin::imageOCR });
                answer(K::imageOCR, [](const auto&) {
                    return failure("No text-recognition data is installed for en.");
                });
                dispatcher->runPostCapturePipeline(picture());
            },
            std::nullopt },
        { "a text copy with only the vocabulary stage on",
            [&] {
                // The vocabulary stage yields no text, yet the run still reports completion.
                enableStages({ BuiltInClipPlugin::addToVocabulary });
                dispatcher->runPostCapturePipeline(text("serendipity"));
            },
            QString("Post-copy pipeline complete.") },
        { "summary stage with AI off",
            [&] {
                // With AI off, the whole run is refused even though the vocabulary stage needs no
                // AI.
                enableStages(
                    { BuiltInClipPlugin::addToVocabulary, BuiltInClipPlugin::summarizeText });
                harness.settings.setProAIEnabled(false);
                dispatcher->runPostCapturePipeline(text("long text"));
            },
            QString("AI features are switched off in Settings.") },
        { "every stage failing leaves the banner alone",
            [&] {
                // With all stages failing, the banner keeps the `previous` text set before the
                // run.
                enableStages({ BuiltInClipPlugin::summarizeText });
                answer(K::summarizeText, [](const auto&) { return failure("offline"); });
                dispatcher->runPostCapturePipeline(text("long text"));
            },
            previous },
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every scenario starts from the defaults: all plugins on, AI on, no stage, no fault.
        answers.clear();
        harness.settings.setEnabledPluginIDs({});
        // Every built-in plugin turned back on; cases that turn one off do it inside their start.
        harness.settings.setEnabledPluginIDs([] {
            QSet<QString> ids;
            for (const auto plugin : allBuiltInClipPlugins) {
                ids.insert(builtInPluginID(plugin));
            }
            return ids;
        }());
        harness.settings.setProAIEnabled(true);
        // No stage enabled, so only cases that call enableStages run a pipeline.
        enableStages({});
        harness.sql("DROP TRIGGER IF EXISTS refuse;");
        // A known banner, so cases that must leave it alone can be told from cases that clear it.
        monitor->setBannerMessage(previous);

        runAndWait(c.start);
        // Refused or run, no case may leave the busy state set.
        EXPECT_FALSE(monitor->proBusyState());
        EXPECT_EQ(monitor->bannerMessage(), c.banner);
    }
}

TEST_F(ClipActionDispatcherTest, ResultFieldsFollowTheRun)
{
    const ClipItem clip = text("Bonjour");
    // The padding around the answer is trimmed: "  Hello \n" is shown as "Hello".
    answerText(K::translateText, "  Hello \n");
    runAndWait([&] { dispatcher->runAITranslate(clip); });
    EXPECT_EQ(monitor->proResultTitle(), QString("Translation"));
    EXPECT_EQ(monitor->proResultText(), QString("Hello"));
    EXPECT_EQ(monitor->proResultClipID(), clip.id);
    ASSERT_EQ(actions[K::translateText]->seen().size(), 1);
    // A run started from the dispatcher's translate call reaches the action as a manual trigger.
    EXPECT_EQ(actions[K::translateText]->seen().first().trigger, ProTriggerKind::manual);

    // A failing stage keeps the shown result; a refusal before any stage clears it.
    answer(K::translateText, [](const auto&) { return failure("timed out"); });
    runAndWait([&] { dispatcher->runAITranslate(text("Salut")); });
    EXPECT_EQ(monitor->proResultText(), QString("Hello"));
    // An empty plugin set turns translation off, so this run is refused before any stage.
    harness.settings.setEnabledPluginIDs({});
    runAndWait([&] { dispatcher->runAITranslate(text("Salut")); });
    EXPECT_FALSE(monitor->proResultTitle());
    EXPECT_FALSE(monitor->proResultText());
    EXPECT_FALSE(monitor->proResultClipID());
}

TEST_F(ClipActionDispatcherTest, CopiedResultsAreSavedAndLinkedOnlyToTheirOwnClip)
{
    const ClipItem source = text("Bonjour");
    const ClipItem other = text("Autre");
    answerText(K::translateText, "Hello");
    runAndWait([&] { dispatcher->runAITranslate(source); });
    // Earlier writes are counted so that only the copy below is checked.
    const quint64 writesBefore = clipboard.writes().size();

    // Copying with the result's own source clip selected writes to the clipboard once and saves a
    // row linked to that clip.
    dispatcher->copyProResultToPasteboard(source);
    ASSERT_EQ(clipboard.writes().size(), writesBefore + 1);
    EXPECT_EQ(clipboard.data("text/plain"), QByteArray("Hello"));
    // Selecting another clip saves the same text again, but without a link.
    dispatcher->copyProResultToPasteboard(other);

    const QList<ClipItem> derived = harness.derivedRows();
    ASSERT_EQ(derived.size(), 2);
    // Newest first: the copy made with another clip selected has no link.
    EXPECT_FALSE(derived[0].derivedFromClipID);
    EXPECT_EQ(derived[1].derivedFromClipID, source.id);
    for (const ClipItem& clip : derived) {
        EXPECT_EQ(clip.type, ClipType::text);
        EXPECT_EQ(clip.plainText, QString("Hello"));
        EXPECT_EQ(clip.sourceApp, QString("Brevanta Pro"));
        EXPECT_EQ(clip.contentHash, ClipboardParser::hash("Hello"));
        // Derived row IDs are stored in upper case.
        EXPECT_EQ(clip.id, clip.id.toUpper());
        EXPECT_FALSE(clip.isPinned);
    }
    // The newest derived row is first in the monitor's list.
    EXPECT_EQ(monitor->clips().first().id, derived[0].id);
}

TEST_F(ClipActionDispatcherTest, PostCaptureRunsTheEnabledStagesInOrderAndSavesTheNewestText)
{
    // Translation, then summary of the translation; the vocabulary stage at order 40 is off in
    // the Plugins tab; the rewrite stage names no post-capture trigger.
    enableStages({ BuiltInClipPlugin::translateText, BuiltInClipPlugin::summarizeText,
        BuiltInClipPlugin::addToVocabulary, BuiltInClipPlugin::rewriteText });
    // Rewrite is limited to the manual trigger, so a post-capture run skips it even though it is
    // enabled.
    QList<ClipPipelineStageConfiguration> stages = harness.settings.postCapturePipelineStages();
    for (auto& stage : stages) {
        if (stage.pluginID == builtInPluginID(BuiltInClipPlugin::rewriteText)) {
            stage.triggers = { ClipPipelineTrigger::manual };
        }
    }
    // A stage copied from the first default one but naming a plugin that is not built in, enabled
    // both as a stage and in the plugin set.
    ClipPipelineStageConfiguration external = stages.first();
    external.id = QStringLiteral("EXTERNAL");
    external.pluginID = QStringLiteral("org.example.words");
    external.enabled = true;
    stages.append(external);
    harness.settings.setPostCapturePipelineStages(stages);
    QSet<QString> ids = harness.settings.enabledPluginIDs();
    // Vocabulary stays enabled as a stage but is off in the plugin set.
    ids.remove(builtInPluginID(BuiltInClipPlugin::addToVocabulary));
    ids.insert(QStringLiteral("org.example.words"));
    harness.settings.setEnabledPluginIDs(ids);

    // Only translation and summary remain, in stage order: the external plugin is not built in,
    // vocabulary is disabled as a plugin, and rewrite has no post-capture trigger.
    EXPECT_EQ(dispatcher->enabledPostCapturePlugins(ClipItem()),
        (QList<BuiltInClipPlugin> {
            BuiltInClipPlugin::translateText, BuiltInClipPlugin::summarizeText }));

    answerText(K::translateText, "Hello there");
    // The summary echoes its input behind "- ", so "Bonjour" becomes "Hello there" and then "-
    // Hello there", which proves the summary stage received the translation's output.
    answer(K::summarizeText, [](const ProActionContext& context) {
        return ProActionOutcome(ScriptedProAction::textResult(
            K::summarizeText, "- " + context.inputText.value_or(QString())));
    });
    const ClipItem clip = text("Bonjour");
    runAndWait([&] { dispatcher->runPostCapturePipeline(clip); });

    ASSERT_EQ(actions[K::summarizeText]->seen().size(), 1);
    EXPECT_EQ(actions[K::summarizeText]->seen().first().inputText, QString("Hello there"));
    // Post-capture runs reach the action as an on-copy trigger.
    EXPECT_EQ(actions[K::summarizeText]->seen().first().trigger, ProTriggerKind::onCopy);
    EXPECT_TRUE(actions[K::addToVocabulary]->seen().isEmpty());
    EXPECT_TRUE(actions[K::rewriteText]->seen().isEmpty());

    const QList<ClipItem> derived = harness.derivedRows();
    // Only one row is saved, holding the newest text; the intermediate translation is not saved.
    ASSERT_EQ(derived.size(), 1);
    EXPECT_EQ(derived[0].plainText, QString("- Hello there"));
    EXPECT_EQ(derived[0].derivedFromClipID, clip.id);
    EXPECT_EQ(monitor->clips().first().id, derived[0].id);
    EXPECT_EQ(monitor->proResultTitle(), QString("AI Summary ready"));
    EXPECT_EQ(monitor->proResultClipID(), clip.id);
    EXPECT_FALSE(monitor->bannerMessage());
}

TEST_F(ClipActionDispatcherTest, RecognitionHoldsTheBusyStateAndRefusesOverlaps)
{
    enableStages({ BuiltInClipPlugin::imageOCR });
    // The recognition waits until the test lets it go.
    std::atomic<bool> release = false;
    answer(K::imageOCR, [&](const ProActionContext&) {
        while (!release) {
            QThread::msleep(5);
        }
        return ProActionOutcome(ScriptedProAction::textResult(K::imageOCR, "Invoice 42"));
    });
    QSignalSpy finished(dispatcher.get(), &ClipActionDispatcher::runFinished);
    QSignalSpy busy(monitor, &ClipboardMonitorService::proBusyStateChanged);

    // The busy state and its banner are set before runImageOCR returns.
    dispatcher->runImageOCR(picture());
    EXPECT_EQ(monitor->proBusyState(), ProBusyKind::imageOCR);
    EXPECT_EQ(monitor->bannerMessage(), QString("Running image OCR..."));
    // A second press, a translation and a post-capture run while busy change nothing.
    dispatcher->runImageOCR(picture());
    dispatcher->runAITranslate(text("Bonjour"));
    dispatcher->runPostCapturePipeline(picture());
    EXPECT_EQ(monitor->bannerMessage(), QString("Running image OCR..."));

    release = true;
    ASSERT_TRUE(finished.wait(10000));
    // Lets the queued continuations after runFinished settle the monitor's state.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(actions[K::imageOCR]->seen().size(), 1);
    EXPECT_TRUE(actions[K::translateText]->seen().isEmpty());
    EXPECT_FALSE(monitor->proBusyState());
    EXPECT_EQ(monitor->proResultText(), QString("Invoice 42"));
    // Set once and cleared once, both on this thread.
    EXPECT_EQ(busy.count(), 2);
}

// Post-capture runs never set the busy state, so two of them may run at once on the two pool
// workers.
TEST_F(ClipActionDispatcherTest, RunsWithoutRecognitionOverlap)
{
    enableStages({ BuiltInClipPlugin::summarizeText });
    std::atomic<int> inFlight = 0;
    std::atomic<int> most = 0;
    answer(K::summarizeText, [&](const ProActionContext& context) {
        // `most` records the highest number of calls in the stage at the same time.
        most = std::max(most.load(), ++inFlight);
        // Both runs are in their stage at once, or the wait gives up after a minute: the
        // other run's start is the event waited on, which a busy machine only delays.
        for (int i = 0; i < 12000 && most < 2; ++i) {
            QThread::msleep(5);
        }
        --inFlight;
        return ProActionOutcome(
            ScriptedProAction::textResult(K::summarizeText, "sum of " + *context.inputText));
    });
    QSignalSpy finished(dispatcher.get(), &ClipActionDispatcher::runFinished);
    dispatcher->runPostCapturePipeline(text("first"));
    dispatcher->runPostCapturePipeline(text("second"));
    EXPECT_FALSE(monitor->proBusyState());
    // Longer than the one-minute limit inside the stage, so the stage gives up before this wait
    // does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 2; }, 70000));
    EXPECT_EQ(most, 2);
    EXPECT_EQ(harness.derivedRows().size(), 2);
}

TEST_F(ClipActionDispatcherTest, OnlyCapturedClipsAreOffered)
{
    // Every stage off: no run at all.
    QSignalSpy finished(dispatcher.get(), &ClipActionDispatcher::runFinished);
    // No stage is enabled yet, so this clip starts no run.
    dispatcher->runAutomaticOCRIfNeeded(text("a"));
    enableStages({ BuiltInClipPlugin::summarizeText });
    ClipItem derived = text("saved result");
    // A clip whose origin is proDerived is never offered, even with a stage enabled.
    derived.origin = ClipOrigin::proDerived;
    dispatcher->runAutomaticOCRIfNeeded(derived);

    // The captured clip's run, started after them, is through only once any they started is.
    answerText(K::summarizeText, "short");
    dispatcher->runAutomaticOCRIfNeeded(text("captured"));
    ASSERT_TRUE(
        runUntil([&] { return finished.count() > 0 && dispatcher->runsInFlight() == 0; }, 30000));
    // Exactly one run finished and one action was called, both for the captured clip.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(actionCalls(), 1);
}

// A summary stage on a real loopback endpoint that sends its headers and then one body byte a
// second, never idle and never done. Two such runs fill the pool; each ends at the deadline with
// the time-out text, and the run queued behind them, on a working endpoint, then goes out.
TEST(ClipActionDispatcherDeadline, AStageOnATricklingEndpointEndsAtTheDeadlineAndFreesItsWorker)
{
    LoopbackHttpServer server;
    // Status 200, a 1000-byte body sent one byte a second, so the body alone would take a thousand
    // seconds.
    server.respond("/slow/chat/completions", { 200, QByteArray(1000, ' '), {}, false, 1000 });
    server.respond("/fast/chat/completions",
        { 200, R"({"choices":[{"message":{"role":"assistant","content":"summary"}}]})", {},
            false });

    // Static because the handler lambda captures nothing, which lets it convert to the function
    // pointer that qInstallMessageHandler needs.
    static QStringList failures;
    failures.clear();
    // Only pipeline-stage failures are kept; the previous handler is restored once the runs are
    // through.
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
              if (message.startsWith(QLatin1String("Pipeline stage failed: ")))
                  failures << message;
          });

    MonitorHarness harness;
    FakeClipboard clipboard;
    NoActiveWindow activeWindow;
    CountingKeystrokes keystrokes;
    ClipboardMonitorService& monitor = harness.create(clipboard, activeWindow, keystrokes);
    QList<ClipPipelineStageConfiguration> stages = defaultPostCaptureStages();
    for (auto& stage : stages)
        stage.enabled = stage.pluginID == builtInPluginID(BuiltInClipPlugin::summarizeText);
    harness.settings.setPostCapturePipelineStages(stages);
    harness.settings.setProAIEnabled(true);
    harness.settings.setProAIModel(QStringLiteral("m"));
    harness.settings.setProAIBaseURL(server.origin() + QStringLiteral("/slow"));

    std::unique_ptr<ClipActionDispatcher> dispatcher;
    // The same two workers serve both the dispatcher and the AI service's requests.
    ProActionPool pool { 2 };
    SettingsSnapshotPublisher snapshot(harness.settings, { QStringLiteral("en-US") });
    const ProActionEngine engine({ std::make_shared<SummarizeTextAction>(
        std::make_shared<const OpenAICompatibleTextAIService>(snapshot,
            OpenAICompatibleTextAIService::Options { .deadlineMs = 3000, .pool = &pool })) });
    dispatcher = std::make_unique<ClipActionDispatcher>(
        monitor, harness.settings, activeWindow, engine, pool);

    QElapsedTimer clock;
    clock.start();
    dispatcher->runPostCapturePipeline(harness.store(ClipType::text, QStringLiteral("one")));
    dispatcher->runPostCapturePipeline(harness.store(ClipType::text, QStringLiteral("two")));
    // Both slow requests must have reached the server, occupying both workers, before the base URL
    // changes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 2; }, 10000));
    harness.settings.setProAIBaseURL(server.origin() + QStringLiteral("/fast"));
    // Queued behind the two slow runs; its request should go to the fast endpoint once a worker is
    // free.
    dispatcher->runPostCapturePipeline(harness.store(ClipType::text, QStringLiteral("three")));

    ASSERT_TRUE(QTest::qWaitFor([&] { return dispatcher->runsInFlight() == 0; }, 60000));
    const qint64 elapsed = clock.elapsed();
    qInstallMessageHandler(previous);

    // Not before the deadline; that the deadline and not the trickle (a thousand seconds long)
    // ended the requests, the time-out text below says.
    EXPECT_GE(elapsed, 2900);
    const QString timedOut = QStringLiteral(
        "Pipeline stage failed: %1: The request timed out: no complete answer within 3 seconds.")
                                 .arg(builtInPluginID(BuiltInClipPlugin::summarizeText));
    // Exactly two time-outs, one for each slow run, and no failure from the third run.
    EXPECT_EQ(failures, QStringList({ timedOut, timedOut }));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests.last().path, "/fast/chat/completions");
    const QList<ClipItem> derived = harness.derivedRows();
    ASSERT_EQ(derived.size(), 1);
    EXPECT_EQ(derived.first().plainText, QStringLiteral("summary"));
    // Destroyed here, before the engine, snapshot and pool that would otherwise be destroyed first
    // in reverse order of declaration.
    dispatcher.reset();
}

} // namespace
