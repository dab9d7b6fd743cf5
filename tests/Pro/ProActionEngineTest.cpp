/*
 * Tests ProActionEngine with scripted actions. A list of kinds runs in order, and each action
 * receives the previous result's text and image while every other context field stays as the
 * caller gave it. The last result is returned whole, the first failure stops the run, unregistered
 * kinds are skipped, and of two actions with one kind the later one registered is used. The file
 * also checks that SettingsSnapshotPublisher publishes every store change as a snapshot that can
 * be read on another thread and that keeps its values afterwards.
 */
#include "Pro/ProActionEngine.h"

#include "Settings/SettingsSnapshotPublisher.h"
#include "Support/ProSettingsFixture.h"

#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace {

// An action whose outcome the test scripts; every run is appended to a log shared by the
// actions of one test, so the order of runs and what each saw can be checked.
class ScriptedAction : public ProAction
{
public:
    using Script = std::function<ProActionOutcome(const ProActionContext&)>;
    using Log = QList<std::pair<ProActionKind, ProActionContext>>;

    // The log is held by reference, so it must outlive every action built on it.
    ScriptedAction(ProActionKind kind, Log& log, Script script)
        : m_kind(kind)
        , m_log(log)
        , m_script(std::move(script))
    { }

    ProActionKind kind() const override { return m_kind; }
    // Logs the context before running the script, so a failing action's input is recorded too.
    ProActionOutcome run(const ProActionContext& context) const override
    {
        m_log.append({ m_kind, context });
        return m_script(context);
    }

private:
    ProActionKind m_kind;
    // A reference, not a copy: all actions of one test append to one list.
    Log& m_log;
    Script m_script;
};

// Builds a result with the given optional text and image and the action name as its only metadata
// entry.
ProActionResult resultWith(
    std::optional<QString> text, std::optional<QByteArray> image, const QString& actionName)
{
    ProActionResult result;
    result.text = std::move(text);
    result.imageData = std::move(image);
    result.metadata.insert(QStringLiteral("action"), actionName);
    return result;
}

// Every field is filled, and each call gives equal values, so a fresh sample can be compared with
// the caller's context after a run.
ProActionContext sampleContext()
{
    ClipItem clip;
    clip.id = QStringLiteral("7E1B2C3D-0000-4000-8000-000000000001");
    clip.plainText = QStringLiteral("original");
    return ProActionContext { ProTriggerKind::onCopy, clip, QStringLiteral("original"),
        QByteArray("png-bytes"), QStringLiteral("Editor"), std::nullopt };
}

// The only error the failing action returns; a failed run must pass it back unchanged.
const ProActionError kBoom { ProActionError::Kind::upstream, QStringLiteral("second failed") };

TEST(ProActionEngineTest, RunsKindsInOrderCarryingOnlyTextAndImage)
{
    ScriptedAction::Log log;
    // One action of each role the table needs: producing text and an image, producing nothing,
    // producing text from its input, failing.
    auto ocr = std::make_shared<ScriptedAction>(ProActionKind::imageOCR, log, [](const auto&) {
        return ProActionOutcome(resultWith(
            QStringLiteral("recognised"), QByteArray("ocr-image"), QStringLiteral("imageOCR")));
    });
    auto silent = std::make_shared<ScriptedAction>(ProActionKind::addToVocabulary, log,
        [](const auto&) { return ProActionOutcome(ProActionResult::empty()); });
    auto translate = std::make_shared<ScriptedAction>(
        ProActionKind::translateText, log, [](const auto& context) {
            return ProActionOutcome(resultWith(QStringLiteral("translated:") + *context.inputText,
                std::nullopt, QStringLiteral("translateText")));
        });
    auto failing = std::make_shared<ScriptedAction>(ProActionKind::summarizeText, log,
        [](const auto&) { return ProActionOutcome::failure(kBoom); });
    // Four kinds are registered; screenshotOCR and rewriteText are not.
    const ProActionEngine engine({ ocr, silent, translate, failing });

    using K = ProActionKind;
    using Seen = QList<std::tuple<ProActionKind, QString, QByteArray>>;
    // What the translation returns when it sees the caller's original text.
    const ProActionResult translatedOriginal = resultWith(
        QStringLiteral("translated:original"), std::nullopt, QStringLiteral("translateText"));
    // Worked example, third row: imageOCR returns recognised and ocr-image, so translateText is
    // given those and returns translated:recognised. In the fourth row the empty result has
    // neither text nor image, so translateText still sees original and png-bytes. In the fifth row
    // the empty last result is returned as it is, not merged with the one before it.
    const struct
    {
        const char* label;
        QList<ProActionKind> kinds;
        std::optional<ProActionResult> expected; // absent: the run fails with kBoom
        Seen seen; // each run in order: its kind and the text and image it was given
    } table[] = {
        { "nothing to run", {}, ProActionResult::start(), {} },
        { "only unregistered kinds", { K::screenshotOCR, K::rewriteText }, ProActionResult::start(),
            {} },
        { "recognised text feeds the translation", { K::imageOCR, K::translateText },
            resultWith(QStringLiteral("translated:recognised"), std::nullopt,
                QStringLiteral("translateText")),
            { { K::imageOCR, "original", "png-bytes" },
                { K::translateText, "recognised", "ocr-image" } } },
        { "no text leaves the input as it was", { K::addToVocabulary, K::translateText },
            translatedOriginal,
            { { K::addToVocabulary, "original", "png-bytes" },
                { K::translateText, "original", "png-bytes" } } },
        { "the last result is returned whole", { K::translateText, K::addToVocabulary },
            ProActionResult::empty(),
            { { K::translateText, "original", "png-bytes" },
                { K::addToVocabulary, "translated:original", "png-bytes" } } },
        { "a failure ends the run", { K::imageOCR, K::summarizeText, K::translateText },
            std::nullopt,
            { { K::imageOCR, "original", "png-bytes" },
                { K::summarizeText, "recognised", "ocr-image" } } },
    };

    for (const auto& row : table) {
        SCOPED_TRACE(row.label);
        // One log serves all rows, so it is cleared before each run.
        log.clear();
        const ProActionContext context = sampleContext();

        const ProActionOutcome outcome = engine.run(row.kinds, context);

        // Checked against a fresh sample, so any change the engine made to the caller's object
        // would show.
        EXPECT_EQ(context, sampleContext()) << "the caller's context must not change";
        if (row.expected) {
            ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
            EXPECT_EQ(outcome.value(), *row.expected);
        } else {
            ASSERT_FALSE(outcome.ok());
            EXPECT_EQ(outcome.error(), kBoom);
        }
        Seen seen;
        // A missing text or image is recorded as empty so that it can be compared with the table.
        for (const auto& [kind, given] : log) {
            seen.append({ kind, given.inputText.value_or(QString()),
                given.inputImageData.value_or(QByteArray()) });
            // Everything but the text and the image stays as the caller gave it.
            EXPECT_EQ(given.trigger, context.trigger);
            EXPECT_EQ(given.clipboardItem, context.clipboardItem);
            EXPECT_EQ(given.sourceAppName, context.sourceAppName);
            EXPECT_EQ(given.userPrompt, context.userPrompt);
        }
        EXPECT_EQ(seen, row.seen);
    }
}

TEST(ProActionEngineTest, TheLaterActionOfAKindWins)
{
    ScriptedAction::Log log;
    auto first = std::make_shared<ScriptedAction>(ProActionKind::rewriteText, log, [](const auto&) {
        return ProActionOutcome(
            resultWith(QStringLiteral("first"), std::nullopt, QStringLiteral("a")));
    });
    auto second
        = std::make_shared<ScriptedAction>(ProActionKind::rewriteText, log, [](const auto&) {
              return ProActionOutcome(
                  resultWith(QStringLiteral("second"), std::nullopt, QStringLiteral("b")));
          });
    // Both actions have kind rewriteText; the one registered second replaces the first.
    const ProActionEngine engine({ first, second });

    const ProActionOutcome outcome = engine.run({ ProActionKind::rewriteText }, sampleContext());

    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.value().text, QStringLiteral("second"));
    // Only one action runs, so the earlier registration is dropped rather than chained.
    EXPECT_EQ(log.size(), 1);
}

TEST(
    SettingsSnapshotPublisherTest, EverySettingChangeIsVisibleToOtherThreadsWithoutTouchingTheStore)
{
    // Preferred languages are set at construction; only the store setters below change anything
    // afterwards.
    ProSettingsFixture settings({ QStringLiteral("zh-Hant-TW") });
    const auto before = settings.snapshot.current();

    // The spaces are kept, so the snapshot must hold the base URL exactly as stored.
    settings.store.setProAIBaseURL(QStringLiteral(" http://127.0.0.1:9/v1 "));
    settings.store.setProOCRLanguagesText(QStringLiteral("en-US, ja"));
    settings.store.setProAIEnabled(false);

    std::shared_ptr<const SettingsSnapshot> seen;
    // Read on another thread to show that the update is published beyond the thread that made it.
    QThread* reader = QThread::create([&] { seen = settings.snapshot.current(); });
    reader->start();
    reader->wait();
    delete reader;

    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->proAIConfig.baseURL, QStringLiteral(" http://127.0.0.1:9/v1 "));
    EXPECT_EQ(
        seen->proOCRLanguages, (QStringList { QStringLiteral("en-US"), QStringLiteral("ja") }));
    EXPECT_FALSE(seen->proAIEnabled);
    EXPECT_EQ(seen->preferredLanguages, QStringList { QStringLiteral("zh-Hant-TW") });
    // A snapshot taken earlier is a value: it keeps what it held.
    EXPECT_TRUE(before->proAIEnabled);
    EXPECT_NE(before->proAIConfig.baseURL, seen->proAIConfig.baseURL);
}

} // namespace
