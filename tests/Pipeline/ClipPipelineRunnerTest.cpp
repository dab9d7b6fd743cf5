/*
 * Drives ClipPipelineRunner with scripted plugins to pin down stage order, skipping through
 * canProcess, the two failure policies, the per-stage result records and the context fields a run
 * leaves alone. ScriptedPlugin records the current text of every context it is handed, so a test
 * can see which context reached each stage. textContext builds a post-capture context from plain
 * text. A table test then runs each case's plugin list over that context and compares text,
 * artifacts, metadata, effects and stage results. A second test checks exactly what a stage that
 * comes after a failure receives.
 */
#include "Pipeline/ClipPipelineRunner.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Status = ClipPipelineStageStatus;

// A stage that records what it was handed, applies when its test says so, and either appends
// "<name>" to the current text (with one artifact, one metadata key and one effect bit) or
// fails with "<name> broke".
class ScriptedPlugin : public ClipPipelinePlugin
{
public:
    // Chooses whether process returns a changed context or an error.
    enum class Outcome { append, fail };

    // When no predicate is given, the stage applies to every context.
    ScriptedPlugin(
        QString name, Outcome outcome,
        std::function<bool(const ClipPipelineContext&)> applies = [](const auto&) { return true; })
        : m_name(std::move(name))
        , m_outcome(outcome)
        , m_applies(std::move(applies))
    { }

    // The "test." prefix is what the expected stage results compare against, for example "test.A".
    QString id() const override { return QStringLiteral("test.") + m_name; }
    ClipPluginManifest manifest() const override
    {
        ClipPluginManifest manifest;
        manifest.id = id();
        manifest.name = m_name;
        return manifest;
    }
    // Returning false makes the runner record the stage as skipped, as the table's cases expect.
    bool canProcess(const ClipPipelineContext& context) override { return m_applies(context); }
    Result<ClipPipelineContext, QString> process(const ClipPipelineContext& context) override
    {
        seen.append(context.currentText().value_or(QStringLiteral("<none>")));
        if (m_outcome == Outcome::fail) {
            return Result<ClipPipelineContext, QString>::failure(m_name + QStringLiteral(" broke"));
        }
        // Works on a copy so the given context stays as it was. With text "in" and name "A", the
        // new current text is "inA".
        ClipPipelineContext next = context;
        const QString text = context.currentText().value_or(QString()) + m_name;
        next.current = ClipPipelineContent::text(text);
        next.metadata.insert(QStringLiteral("last"), m_name);
        next.artifacts.append(ClipPipelineArtifact::make(
            QStringLiteral("test.text"), m_name, ClipPipelineContent::text(text), id()));
        // Every successful stage sets the same bit 8. Because insert is idempotent, a chain of
        // stages still ends with 8.
        next.requestedEffects.insert({ 8 });
        return next;
    }

    // The current text of every context process() was given, in order.
    QStringList seen;

private:
    QString m_name;
    Outcome m_outcome;
    std::function<bool(const ClipPipelineContext&)> m_applies;
};

// The source is left default-built, because these tests never read it.
ClipPipelineContext textContext(const QString& text)
{
    ClipItem clip;
    clip.id = ClipItem::newId();
    clip.type = ClipType::text;
    clip.plainText = text;
    return ClipPipelineContext::make(ClipPipelineTrigger::postCapture, clip, {});
}

// Text made only of whitespace counts as no text, so " \n\t" makes the "T" stage skip.
bool hasText(const ClipPipelineContext& context)
{
    return !context.currentText().value_or(QString()).trimmed().isEmpty();
}

// One expected entry of a run's stageResults, in run order.
struct Stage
{
    QString pluginID;
    Status status;
    std::optional<QString> message;
};

TEST(ClipPipelineRunnerTest, StagesAndFailurePolicy)
{
    using Outcome = ScriptedPlugin::Outcome;
    auto a = std::make_shared<ScriptedPlugin>("A", Outcome::append);
    auto b = std::make_shared<ScriptedPlugin>("B", Outcome::append);
    auto broken = std::make_shared<ScriptedPlugin>("X", Outcome::fail);
    auto textOnly = std::make_shared<ScriptedPlugin>("T", Outcome::append, hasText);
    auto never = std::make_shared<ScriptedPlugin>(
        "N", Outcome::append, [](const ClipPipelineContext&) { return false; });

    // When `error` is set, the run must fail with that message and the remaining fields are not
    // checked. `effects` is compared with the raw bit value.
    const struct
    {
        const char* what;
        ClipPipelineRunner::PluginList plugins;
        ClipPipelineFailurePolicy policy;
        QString input;
        // A run that fails returns this error and no context.
        std::optional<QString> error;
        QString finalText;
        QStringList artifactTitles;
        std::optional<QString> lastMetadata;
        qint64 effects;
        QList<Stage> stages;
    } cases[] = {
        { "no plugins", {}, ClipPipelineFailurePolicy::continueOnFailure, "in", {}, "in", {}, {}, 0,
            {} },
        { "two applicable stages chain", { a, b }, ClipPipelineFailurePolicy::continueOnFailure,
            "in", {}, "inAB", { "A", "B" }, QString("B"), 8,
            { { "test.A", Status::succeeded, {} }, { "test.B", Status::succeeded, {} } } },
        { "a stage that does not apply is skipped", { never, a },
            ClipPipelineFailurePolicy::continueOnFailure, "in", {}, "inA", { "A" }, QString("A"), 8,
            { { "test.N", Status::skipped, {} }, { "test.A", Status::succeeded, {} } } },
        { "blank text skips a text stage", { textOnly },
            ClipPipelineFailurePolicy::continueOnFailure, " \n\t", {}, " \n\t", {}, {}, 0,
            { { "test.T", Status::skipped, {} } } },
        { "a failing stage leaves nothing and the run goes on", { a, broken, b },
            ClipPipelineFailurePolicy::continueOnFailure, "in", {}, "inAB", { "A", "B" },
            QString("B"), 8,
            { { "test.A", Status::succeeded, {} }, { "test.X", Status::failed, QString("X broke") },
                { "test.B", Status::succeeded, {} } } },
        { "only a failing stage: the context is as given", { broken },
            ClipPipelineFailurePolicy::continueOnFailure, "in", {}, "in", {}, {}, 0,
            { { "test.X", Status::failed, QString("X broke") } } },
        { "stop on failure ends the run with the error", { a, broken, b },
            ClipPipelineFailurePolicy::stopOnFailure, "in", QString("X broke"), {}, {}, {}, 0, {} },
        { "stop on failure without a failure runs everything", { a, b },
            ClipPipelineFailurePolicy::stopOnFailure, "in", {}, "inAB", { "A", "B" }, QString("B"),
            8, { { "test.A", Status::succeeded, {} }, { "test.B", Status::succeeded, {} } } },
        { "a plugin listed twice runs twice", { a, a },
            ClipPipelineFailurePolicy::continueOnFailure, "in", {}, "inAA", { "A", "A" },
            QString("A"), 8,
            { { "test.A", Status::succeeded, {} }, { "test.A", Status::succeeded, {} } } },
    };

    // The plugin objects are shared across all cases, so their input logs are cleared before each
    // case to stop earlier runs leaking in.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& plugin : { a, b, broken, textOnly, never }) {
            plugin->seen.clear();
        }
        const ClipPipelineContext given = textContext(c.input);
        // A new runner per case takes that case's plugin list and policy.
        const auto result = ClipPipelineRunner(c.plugins, c.policy).run(given);

        if (c.error) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error(), *c.error);
            // Nothing after the failing stage ran.
            EXPECT_TRUE(b->seen.isEmpty());
            continue;
        }
        ASSERT_TRUE(result.ok()) << qPrintable(result.error());
        const ClipPipelineContext& out = result.value();
        EXPECT_EQ(out.currentText(), c.finalText);
        QStringList titles;
        for (const auto& artifact : out.artifacts) {
            titles.append(artifact.title);
        }
        EXPECT_EQ(titles, c.artifactTitles);
        // QMap::value returns an empty QString for a missing key, which matches the cases that
        // expect no "last" entry.
        EXPECT_EQ(out.metadata.value(QStringLiteral("last")), c.lastMetadata.value_or(QString()));
        EXPECT_EQ(out.requestedEffects.rawValue, c.effects);

        // One result per listed plugin, including skipped and failed stages. Under
        // continueOnFailure a failure keeps its message, "X broke".
        ASSERT_EQ(out.stageResults.size(), c.stages.size());
        for (qsizetype i = 0; i < c.stages.size(); ++i) {
            const ClipPipelineStageResult& stage = out.stageResults[i];
            EXPECT_EQ(stage.pluginID, c.stages[i].pluginID) << i;
            EXPECT_EQ(stage.status, c.stages[i].status) << i;
            EXPECT_EQ(stage.message, c.stages[i].message) << i;
            // Each stage carries a valid start time that is not after its end time.
            EXPECT_TRUE(stage.startedAt.isValid() && stage.startedAt <= stage.endedAt) << i;
        }

        // What a run never changes.
        EXPECT_EQ(out.runID, given.runID);
        EXPECT_EQ(out.trigger, given.trigger);
        EXPECT_EQ(out.originalClip, given.originalClip);
        EXPECT_EQ(out.source, given.source);
    }
}

// Under continueOnFailure a failed stage contributes nothing. The stage after it receives the
// context the failing stage was given, "inA", not something built from the failure.
TEST(ClipPipelineRunnerTest, TheStageAfterAFailureSeesTheContextFromBeforeIt)
{
    using Outcome = ScriptedPlugin::Outcome;
    auto a = std::make_shared<ScriptedPlugin>("A", Outcome::append);
    auto broken = std::make_shared<ScriptedPlugin>("X", Outcome::fail);
    auto b = std::make_shared<ScriptedPlugin>("B", Outcome::append);

    const auto result
        = ClipPipelineRunner({ a, broken, b }, ClipPipelineFailurePolicy::continueOnFailure)
              .run(textContext("in"));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(broken->seen, QStringList { "inA" });
    EXPECT_EQ(b->seen, QStringList { "inA" });
}

} // namespace
