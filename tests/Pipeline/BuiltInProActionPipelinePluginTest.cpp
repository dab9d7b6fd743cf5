/*
 * Tests the pipeline stage that runs one built-in plugin's action through a ProActionEngine. Each
 * test builds a clip and wraps it in a pipeline context that already holds metadata from an
 * earlier stage. It then runs the stage with a ScriptedProAction that returns a fixed outcome and
 * records every context it is handed. The checks cover which content each plugin accepts, what
 * input the action receives, and how its result changes the current content, artifacts and
 * metadata. A failing action must turn into an error of the stage.
 */
#include "Pipeline/BuiltInProActionPipelinePlugin.h"

#include "Pro/ProActionEngine.h"
#include "Support/ScriptedProAction.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Content = ClipPipelineContent;

// Builds a clip with a fresh id and the fixed source app Editor. The tests later expect that name
// to reach the action as its source app name.
ClipItem clipOf(ClipType type, std::optional<QString> text, std::optional<QString> payload = {})
{
    ClipItem clip;
    clip.id = ClipItem::newId();
    clip.type = type;
    clip.plainText = std::move(text);
    clip.payloadPath = std::move(payload);
    clip.sourceApp = QStringLiteral("Editor");
    return clip;
}

// Seeds two metadata entries. "earlier" must survive every stage, and "action" may be replaced by
// an action key in the result's own metadata. The optional start content is passed to
// ClipPipelineContext::make; the rich-text case below uses it to begin with no current text.
ClipPipelineContext contextOf(const ClipItem& clip,
    ClipPipelineTrigger trigger = ClipPipelineTrigger::postCapture,
    std::optional<Content> start = std::nullopt)
{
    ClipPipelineSource source;
    source.appName = clip.sourceApp;
    ClipPipelineContext context = ClipPipelineContext::make(trigger, clip, source, start);
    context.metadata.insert(QStringLiteral("earlier"), QStringLiteral("kept"));
    context.metadata.insert(QStringLiteral("action"), QStringLiteral("earlier stage"));
    return context;
}

// Wraps a description in an upstream failure. The failing test expects the stage's error to be
// exactly this description.
ProActionOutcome fail(const QString& description)
{
    return ProActionOutcome::failure({ ProActionError::Kind::upstream, description });
}

class BuiltInProActionPipelinePluginTest : public ::testing::Test
{
protected:
    // Writes a small file named ABC.png into a fresh temporary folder. Its literal bytes, not real
    // image data, are what the OCR cases expect the action to receive.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        picture = dir.path() + "/ABC.png";
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png bytes");
    }

    QTemporaryDir dir;
    QString picture;
};

TEST_F(BuiltInProActionPipelinePluginTest, ApplicabilityFollowsTheCurrentContent)
{
    // An engine with no actions is enough here, because this test only asks canProcess and runs
    // nothing.
    const ProActionEngine engine({});
    const struct
    {
        const char* what;
        ClipItem clip;
        bool imageOCR;
        bool textPlugins;
    } cases[] = {
        { "text", clipOf(ClipType::text, "hello"), false, true },
        { "blank text", clipOf(ClipType::text, " \n\t "), false, false },
        { "pasted picture", clipOf(ClipType::media, std::nullopt, "/p/A.png"), true, false },
        { "rich text without text", clipOf(ClipType::rtf, std::nullopt, "/p/A.rtf"), false, false },
        { "document path", clipOf(ClipType::document, "/home/u/a.pdf"), false, true },
        { "image file", clipOf(ClipType::media, "/home/u/cat.png"), false, true },
    };
    // Image OCR accepts only a pasted picture, which has a payload and no text. The text plugins
    // need text that is not blank, and a document or image clip given as a path counts as text.
    // Blank text, and rich text without text, suit no plugin.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ClipPipelineContext context = contextOf(c.clip);
        EXPECT_EQ(
            BuiltInProActionPipelinePlugin(BuiltInClipPlugin::imageOCR, engine).canProcess(context),
            c.imageOCR);
        for (const auto plugin : { BuiltInClipPlugin::translateText, BuiltInClipPlugin::rewriteText,
                 BuiltInClipPlugin::summarizeText, BuiltInClipPlugin::addToVocabulary }) {
            EXPECT_EQ(
                BuiltInProActionPipelinePlugin(plugin, engine).canProcess(context), c.textPlugins)
                << qPrintable(rawValue(plugin));
        }
    }
}

TEST_F(BuiltInProActionPipelinePluginTest, StagesFoldTheirActionIntoTheRun)
{
    struct Case
    {
        const char* what;
        BuiltInClipPlugin plugin;
        ClipPipelineContext context;
        ProActionOutcome outcome;
        // Expected afterwards; no artifact kind means none was added.
        std::optional<QString> artifactKind;
        QString artifactTitle;
        Content current;
        // What the action was handed.
        std::optional<QString> inputText;
        std::optional<QByteArray> inputImage;
        ProTriggerKind trigger;
    };
    // Copies the result, adds one metadata entry and returns the copy, so the vocabulary cases can
    // carry a result key.
    auto withMetadata = [](ProActionResult result, QString key, QString value) {
        result.metadata.insert(key, value);
        return result;
    };
    const ClipItem rtf = clipOf(ClipType::rtf, QStringLiteral("Bonjour"), "/p/A.rtf");
    const ClipItem image = clipOf(ClipType::media, std::nullopt, picture);
    // Points at a file that is never written, for the missing-picture case.
    const ClipItem lostImage = clipOf(ClipType::media, std::nullopt, dir.path() + "/gone.png");
    const ClipItem word = clipOf(ClipType::text, QStringLiteral("serendipity"));
    using K = ProActionKind;

    // Recognised text is trimmed, so "  Hello world \n" becomes "Hello world". White space from
    // recognition, an empty summary and a missing picture leave the content as given and add no
    // artifact. Translated rich text becomes plain text. The action's trigger is onCopy for a
    // postCapture run and manual for every other run, including a scheduled one.
    const Case cases[] = {
        { "recognised text becomes the content", BuiltInClipPlugin::imageOCR, contextOf(image),
            ScriptedProAction::textResult(K::imageOCR, "  Hello world \n"), QString("ocr.text"),
            "Text", Content::text("Hello world"), std::nullopt, QByteArray("png bytes"),
            ProTriggerKind::onCopy },
        { "a missing picture file: no image, no artifact", BuiltInClipPlugin::imageOCR,
            contextOf(lostImage), ProActionResult::empty(), {}, {},
            Content::Image { dir.path() + "/gone.png" }, std::nullopt, std::nullopt,
            ProTriggerKind::onCopy },
        { "white space from recognition changes nothing", BuiltInClipPlugin::imageOCR,
            contextOf(image, ClipPipelineTrigger::manual),
            ScriptedProAction::textResult(K::imageOCR, " \n "), {}, {}, Content::Image { picture },
            std::nullopt, QByteArray("png bytes"), ProTriggerKind::manual },
        { "a translated rich text becomes plain text", BuiltInClipPlugin::translateText,
            contextOf(rtf, ClipPipelineTrigger::manual),
            ScriptedProAction::textResult(K::translateText, "Hello"), QString("translation.text"),
            "Translation", Content::text("Hello"), QString("Bonjour"), std::nullopt,
            ProTriggerKind::manual },
        { "rewrite", BuiltInClipPlugin::rewriteText,
            contextOf(word, ClipPipelineTrigger::scheduled),
            ScriptedProAction::textResult(K::rewriteText, "Serendipity."), QString("rewrite.text"),
            "AI Rewrite ready", Content::text("Serendipity."), QString("serendipity"), std::nullopt,
            ProTriggerKind::manual },
        { "summary", BuiltInClipPlugin::summarizeText, contextOf(word),
            ScriptedProAction::textResult(K::summarizeText, "- luck"), QString("summary.text"),
            "AI Summary ready", Content::text("- luck"), QString("serendipity"), std::nullopt,
            ProTriggerKind::onCopy },
        // Without a current text the clip's own text goes to the action.
        { "rich text without current text hands over the clip's text",
            BuiltInClipPlugin::summarizeText,
            contextOf(rtf, ClipPipelineTrigger::postCapture,
                Content(Content::RichText { std::nullopt, "/p/A.rtf" })),
            ScriptedProAction::textResult(K::summarizeText, ""), {}, {},
            Content::RichText { std::nullopt, "/p/A.rtf" }, QString("Bonjour"), std::nullopt,
            ProTriggerKind::onCopy },
        { "a new word", BuiltInClipPlugin::addToVocabulary, contextOf(word),
            withMetadata(ScriptedProAction::textResult(K::addToVocabulary, std::nullopt), "result",
                "inserted"),
            QString("vocabulary.result"), "Added to vocabulary", Content::text("serendipity"),
            QString("serendipity"), std::nullopt, ProTriggerKind::onCopy },
        { "a known word", BuiltInClipPlugin::addToVocabulary, contextOf(word),
            withMetadata(ScriptedProAction::textResult(K::addToVocabulary, "ignored"), "result",
                "duplicate"),
            QString("vocabulary.result"), "Already in vocabulary", Content::text("serendipity"),
            QString("serendipity"), std::nullopt, ProTriggerKind::onCopy },
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scripted action is registered under the kind the stage asks for. The lambda captures
        // the case by reference and returns its outcome.
        auto action = std::make_shared<ScriptedProAction>(
            BuiltInProActionPipelinePlugin::actionKind(c.plugin),
            [&](const ProActionContext&) { return c.outcome; });
        const ProActionEngine engine({ action });
        BuiltInProActionPipelinePlugin stage(c.plugin, engine);
        EXPECT_EQ(stage.id(), builtInPluginID(c.plugin));

        const auto processed = stage.process(c.context);
        // Every case succeeds, even one that adds nothing.
        ASSERT_TRUE(processed.ok());
        const ClipPipelineContext& out = processed.value();

        // Each run hands the action exactly one context.
        ASSERT_EQ(action->seen().size(), 1);
        const ProActionContext handed = action->seen().first();
        EXPECT_EQ(handed.trigger, c.trigger);
        EXPECT_EQ(handed.inputText, c.inputText);
        EXPECT_EQ(handed.inputImageData, c.inputImage);
        // The action is handed the original clip rather than the current content, and userPrompt
        // stays unset.
        EXPECT_EQ(handed.clipboardItem, c.context.originalClip);
        EXPECT_EQ(handed.sourceAppName, QString("Editor"));
        EXPECT_FALSE(handed.userPrompt);

        EXPECT_EQ(out.current, c.current);
        if (c.artifactKind) {
            ASSERT_EQ(out.artifacts.size(), 1);
            const ClipPipelineArtifact& artifact = out.artifacts.first();
            EXPECT_EQ(artifact.kind, *c.artifactKind);
            EXPECT_EQ(artifact.title, c.artifactTitle);
            EXPECT_EQ(artifact.producerPluginID, builtInPluginID(c.plugin));
            EXPECT_FALSE(artifact.id.isNull());
            // The artifact keeps the action's own metadata, the run the merge.
            EXPECT_EQ(artifact.metadata, c.outcome.value().metadata);
            // A vocabulary stage leaves the content as it was given, so its artifact holds the
            // input content. Every other artifact holds the new current content.
            if (c.plugin != BuiltInClipPlugin::addToVocabulary) {
                EXPECT_EQ(artifact.content, c.current);
            } else {
                EXPECT_EQ(artifact.content, c.context.current);
            }
        } else {
            EXPECT_TRUE(out.artifacts.isEmpty());
        }
        // Run metadata keeps the earlier entries. It takes the action's own action key when the
        // result has one, and otherwise keeps "earlier stage".
        EXPECT_EQ(out.metadata.value("earlier"), "kept");
        EXPECT_EQ(out.metadata.value("action"),
            c.outcome.value().metadata.value("action", "earlier stage"));
        // Every case expects the same requested effects value, whatever the plugin.
        EXPECT_EQ(out.requestedEffects.rawValue, 8);
    }
}

TEST_F(BuiltInProActionPipelinePluginTest, AFailingActionLeavesTheRunAsItWas)
{
    auto action = std::make_shared<ScriptedProAction>(ProActionKind::translateText,
        [](const ProActionContext&) { return fail("AI request failed with status 500."); });
    const ProActionEngine engine({ action });
    const ClipPipelineContext given = contextOf(clipOf(ClipType::text, "hello"));

    const auto processed
        = BuiltInProActionPipelinePlugin(BuiltInClipPlugin::translateText, engine).process(given);
    // A failed outcome makes process fail, and its error is the action's description word for
    // word.
    ASSERT_FALSE(processed.ok());
    EXPECT_EQ(processed.error(), "AI request failed with status 500.");
}

} // namespace
