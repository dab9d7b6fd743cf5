/*
 * Checks how ClipPipelineContent is built from a ClipItem for each clip type, which text each kind
 * reports as current, how ClipPipelineContext::make fills a new context, that artifacts get
 * distinct ids, and how ClipPipelineEffects acts as a bit set. The first test runs one table twice
 * per case: once through Content::fromClip and once through a context made from the same clip, so
 * both paths must agree. The other tests build two objects from equal inputs and compare them,
 * which only differ when each make call draws a new id.
 */
#include "Pipeline/ClipPipelineContext.h"

#include "Pipeline/ClipPipelineEffects.h"

#include <gtest/gtest.h>

namespace {

// Builds a clip with a fresh id, a fixed timestamp and a fixed source app, so the cases below
// differ only in type, text and payload path.
ClipItem clip(ClipType type, std::optional<QString> plainText, std::optional<QString> payloadPath)
{
    ClipItem item;
    item.id = ClipItem::newId();
    item.createdAt = 1765800000.25;
    item.type = type;
    item.plainText = std::move(plainText);
    item.payloadPath = std::move(payloadPath);
    item.sourceApp = QStringLiteral("Editor");
    return item;
}

using Content = ClipPipelineContent;

TEST(ClipPipelineContextTest, ContentAndCurrentTextFollowTheClip)
{
    const QString payload = QStringLiteral("/data/payloads/ABC.png");
    const QString file = QStringLiteral("/home/u/My Files/report #1.pdf");
    // Each case pairs a clip with the content it must map to and the current text that content
    // must report; nullopt there means no text at all. A text or document clip with no text still
    // reports "", while rich text, html and media without text report nullopt. A media clip whose
    // text is a path becomes Media from that path even when a payload is set; with only a payload
    // it becomes an Image of the payload.
    const struct
    {
        const char* what;
        ClipItem clip;
        Content expected;
        std::optional<QString> currentText;
    } cases[] = {
        { "text", clip(ClipType::text, "hello", std::nullopt), Content::Text { "hello" },
            QString("hello") },
        { "text without text", clip(ClipType::text, std::nullopt, std::nullopt),
            Content::Text { "" }, QString("") },
        { "rich text", clip(ClipType::rtf, "bold", "/p/A.rtf"),
            Content::RichText { QString("bold"), "/p/A.rtf" }, QString("bold") },
        { "rich text without text or payload", clip(ClipType::rtf, std::nullopt, std::nullopt),
            Content::RichText { std::nullopt, "" }, std::nullopt },
        { "html without text", clip(ClipType::html, std::nullopt, "/p/A.html"),
            Content::Html { std::nullopt, "/p/A.html" }, std::nullopt },
        { "html", clip(ClipType::html, "<b>", "/p/A.html"),
            Content::Html { QString("<b>"), "/p/A.html" }, QString("<b>") },
        { "media file with a payload too", clip(ClipType::media, "/m/cat.png", payload),
            Content::Media { QUrl::fromLocalFile("/m/cat.png") }, QString("/m/cat.png") },
        { "pasted picture", clip(ClipType::media, std::nullopt, payload),
            Content::Image { payload }, std::nullopt },
        { "media with nothing", clip(ClipType::media, std::nullopt, std::nullopt),
            Content::Media { std::nullopt }, std::nullopt },
        { "document", clip(ClipType::document, file, std::nullopt),
            Content::File { QUrl::fromLocalFile(file) }, file },
        // No path names no file: the text is empty, not the working directory.
        { "document without path", clip(ClipType::document, std::nullopt, std::nullopt),
            Content::File { QUrl() }, QString("") },
    };
    // Checks each case both on the bare content and on a context made from the clip, so make must
    // start `current` from fromClip.
    for (const auto& c : cases) {
        const Content content = Content::fromClip(c.clip);
        EXPECT_EQ(content, c.expected) << c.what;
        EXPECT_EQ(content.text(), c.currentText) << c.what;
        // The trigger and the source fields play no part in the content; they only satisfy make's
        // parameters.
        const auto context = ClipPipelineContext::make(ClipPipelineTrigger::postCapture, c.clip,
            ClipPipelineSource { c.clip.sourceApp, std::nullopt, c.clip.createdAt });
        EXPECT_EQ(context.current, c.expected) << c.what;
        EXPECT_EQ(context.currentText(), c.currentText) << c.what;
    }
}

// Builds two contexts from identical inputs, so any difference between them can only come from
// make itself.
TEST(ClipPipelineContextTest, NewContextStartsEmptyWithAFreshRunId)
{
    const ClipItem item = clip(ClipType::text, "hello", std::nullopt);
    const ClipPipelineSource source { QString("Editor"), QString("org.example.Editor"),
        item.createdAt };
    const auto first = ClipPipelineContext::make(ClipPipelineTrigger::manual, item, source);
    const auto second = ClipPipelineContext::make(ClipPipelineTrigger::manual, item, source);

    EXPECT_FALSE(first.runID.isNull());
    // A null run id would fail the first check. Equal run ids would fail the second, so make must
    // mint a new one on each call.
    EXPECT_NE(first.runID, second.runID);
    EXPECT_EQ(first.trigger, ClipPipelineTrigger::manual);
    EXPECT_EQ(first.originalClip, item);
    EXPECT_EQ(first.source, source);
    // A new context carries only what it was given: no metadata, artifacts, stage results or
    // effects.
    EXPECT_TRUE(first.metadata.isEmpty());
    EXPECT_TRUE(first.artifacts.isEmpty());
    EXPECT_TRUE(first.stageResults.isEmpty());
    EXPECT_TRUE(first.requestedEffects.isEmpty());

    // A given starting content wins over the clip's own.
    const auto started = ClipPipelineContext::make(
        ClipPipelineTrigger::manual, item, source, Content::text("other"));
    // A starting content passed to make becomes `current`, while originalClip still holds the clip
    // exactly as it was given.
    EXPECT_EQ(started.currentText(), QString("other"));
    EXPECT_EQ(started.originalClip.plainText, QString("hello"));
}

// Artifact equality includes the id. Two artifacts made from the same arguments differ, and they
// become equal once one takes the other's id.
TEST(ClipPipelineContextTest, ArtifactsGetFreshIds)
{
    const auto a = ClipPipelineArtifact::make(
        "ocr.text", "Text", Content::text("x"), "com.example.p", { { "action", "imageOCR" } });
    const auto b = ClipPipelineArtifact::make(
        "ocr.text", "Text", Content::text("x"), "com.example.p", { { "action", "imageOCR" } });
    EXPECT_FALSE(a.id.isNull());
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a, b);
    auto sameId = b;
    sameId.id = a.id;
    EXPECT_EQ(sameId, a);
}

// Effects behave as bit masks in rawValue. Inserting 8 twice leaves 8. contains({9}) is false
// because bit 1 is missing, so contains needs every bit of its argument. united({3}) gives 8|3 =
// 11, intersecting with 9 gives 11&9 = 9, and subtracting 8 gives 3. Every set contains the empty
// set.
TEST(ClipPipelineContextTest, EffectsAreABitSet)
{
    const ClipPipelineEffects stageDone { 8 };
    ClipPipelineEffects effects;
    EXPECT_TRUE(effects.isEmpty());
    effects.insert(stageDone);
    effects.insert(stageDone);
    EXPECT_EQ(effects.rawValue, 8);
    EXPECT_TRUE(effects.contains(stageDone));
    EXPECT_FALSE(effects.contains({ 8 | 1 }));
    EXPECT_EQ(effects.united({ 3 }).rawValue, 11);
    EXPECT_EQ(effects.united({ 3 }).intersected({ 9 }).rawValue, 9);
    EXPECT_EQ(effects.united({ 3 }).subtracted(stageDone).rawValue, 3);
    effects.remove(stageDone);
    EXPECT_TRUE(effects.isEmpty());
    EXPECT_TRUE(effects.contains({}));
}

} // namespace
