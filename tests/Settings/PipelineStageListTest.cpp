/*
 * Tests the post-capture stage list, which the settings store keeps as encoded bytes under one
 * defaults key. It covers how the list is seeded at first start, how unusable stored bytes are
 * read, and how set, move, update and reset change and store it. Most tests start from a settled
 * store, so any write they see is their own. They then compare the in-memory list with what
 * decodeStages finds under the key. Run order is checked through sortedForRun, by way of
 * idsInRunOrder and ordersInRunOrder.
 */
#include "Settings/PipelineStageList.h"

#include "Settings/SettingsStoreFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <functional>
#include <limits>

namespace {

// Through the store, which reads, edits and writes its stage list here.
using PipelineStageListTest = SettingsStoreTest;

TEST_F(PipelineStageListTest, FirstStageListCarriesTheOldAutomaticRecognitionSwitch)
{
    // Neither a theme nor a stage list is stored, so this start seeds both. The seeded stages take
    // their enabled flags from the legacy switch, so only the image recognition stage comes out
    // enabled.
    defaults.seed(QStringLiteral("auto_ocr_images_enabled"), boolean(true));
    const auto store = makeStore();
    const auto stored = decodeStages(*defaults.bytesValue(kStagesKey));
    ASSERT_TRUE(stored);
    for (const auto& s : *stored) {
        EXPECT_EQ(s.enabled, s.pluginID == kImageOCR) << s.pluginID.toStdString();
    }
}

TEST_F(PipelineStageListTest, UnusableStageListsReadAsFreshDefaultsAndStayUntilAChange)
{
    struct Case
    {
        const char* name;
        std::function<void(InMemoryDefaultsStore&)> seed;
    };
    // Encodes one well-formed stage and takes its JSON object back out. The object then gets a
    // string where a number is expected, so the bytes parse as JSON but the entry is of the wrong
    // kind.
    QJsonObject badOrder = QJsonDocument::fromJson(
        ClipPipelineStageConfiguration::encodeList({ stage(QStringLiteral("A"), kTranslate, 10) }))
                               .array()
                               .first()
                               .toObject();
    badOrder.insert(QStringLiteral("order"), QStringLiteral("10"));
    const QByteArray badOrderList = QJsonDocument(QJsonArray { badOrder }).toJson();
    // In every case the key exists but holds nothing the store can use: broken JSON, an empty
    // list, a wrong-kind field, a string value or an entry that cannot be read.
    const Case cases[] = {
        { "not JSON", [](InMemoryDefaultsStore& s) { s.seed(kStagesKey, bytes("[{\"id\":")); } },
        { "empty array", [](InMemoryDefaultsStore& s) { s.seed(kStagesKey, bytes("[]")); } },
        { "order as a string",
            [&](InMemoryDefaultsStore& s) { s.seed(kStagesKey, bytes(badOrderList)); } },
        { "stored as text", [](InMemoryDefaultsStore& s) { s.seed(kStagesKey, str("[]")); } },
        { "unreadable entry", [](InMemoryDefaultsStore& s) { s.seedUnreadable(kStagesKey); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryDefaultsStore store;
        // The theme is seeded so the only first-start write left would be the stage list. The
        // legacy switch is on so the test can show it does not shape these defaults.
        store.seed(QStringLiteral("visual_theme"), str("glassNight"));
        store.seed(QStringLiteral("auto_ocr_images_enabled"), boolean(true));
        c.seed(store);
        const auto before = store.value(kStagesKey);
        InMemoryCredentialStore keyring;

        // Two stores are built over the same unusable value. Neither replaces it, so each one
        // makes its own defaults in memory.
        SettingsStore first(store, keyring, {});
        SettingsStore second(store, keyring, {});
        // Unusable stages are neither overwritten nor erased at load. The stored value stays
        // exactly as it was until a change writes a new list.
        EXPECT_TRUE(store.changedKeys().isEmpty());
        EXPECT_EQ(store.value(kStagesKey), before);
        ASSERT_EQ(first.postCapturePipelineStages().size(), 4);
        // Plain defaults, not the seeded form: the old switch does not apply here.
        for (const auto& s : first.postCapturePipelineStages()) {
            EXPECT_FALSE(s.enabled);
        }
        // The two fresh stores disagree on ids, which shows default stage ids are made anew for
        // each load rather than fixed.
        EXPECT_NE(idsInRunOrder(first.postCapturePipelineStages()),
            idsInRunOrder(second.postCapturePipelineStages()));
    }
}

TEST_F(PipelineStageListTest, StageListRoundTripsThroughTheDefaultsStore)
{
    seedSettled();
    const auto store = makeStore();
    // This stage differs from the helper's in every field: a negative order, two triggers, no
    // content types, a stop policy and a settings map. The round trip therefore covers each
    // field's encoding.
    ClipPipelineStageConfiguration custom = stage(QStringLiteral("C"), QStringLiteral("x.y"), -5);
    custom.enabled = true;
    custom.triggers = { ClipPipelineTrigger::manual, ClipPipelineTrigger::scheduled };
    custom.contentTypes = {};
    custom.failurePolicy = QStringLiteral("stop");
    custom.settings = { { QStringLiteral("k"), QStringLiteral("v") } };
    const QList<ClipPipelineStageConfiguration> stages
        = { stage(QStringLiteral("B"), kTranslate, 20), custom };
    store->setPostCapturePipelineStages(stages);

    // A second store over the same defaults must decode exactly the list the first one wrote, in
    // the order it was given.
    SettingsStore reread(defaults, credentials, {});
    EXPECT_EQ(reread.postCapturePipelineStages(), stages);
}

TEST_F(PipelineStageListTest, MovingAStageSwapsNeighboursAndRenumbersAll)
{
    seedSettled();
    const auto store = makeStore();
    // The stages are given out of order. Run order is by order value, so they run A, B, C, D.
    store->setPostCapturePipelineStages({ stage(QStringLiteral("D"), kVocabulary, 40),
        stage(QStringLiteral("A"), kImageOCR, 10), stage(QStringLiteral("C"), kSummarize, 30),
        stage(QStringLiteral("B"), kTranslate, 20) });

    // Clearing the log means only the move's own writes are checked below.
    defaults.clearLog();
    // Moving B one place towards the front swaps it with A. Every stage is then renumbered 10, 20,
    // 30, 40 in the new run order.
    store->movePostCapturePipelineStage(QStringLiteral("B"), -1);
    EXPECT_EQ(idsInRunOrder(store->postCapturePipelineStages()),
        QStringList({ QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C"),
            QStringLiteral("D") }));
    EXPECT_EQ(
        ordersInRunOrder(store->postCapturePipelineStages()), QList<qint64>({ 10, 20, 30, 40 }));
    // One move causes exactly one write, under the stage list key, and the stored bytes decode to
    // the list held in memory.
    EXPECT_EQ(defaults.changedKeys(), QStringList { kStagesKey });
    EXPECT_EQ(decodeStages(*defaults.bytesValue(kStagesKey)), store->postCapturePipelineStages());

    // At either end, or with an unknown id, nothing changes and nothing is written.
    QSignalSpy changes(store.get(), &SettingsStore::postCapturePipelineStagesChanged);
    defaults.clearLog();
    store->movePostCapturePipelineStage(QStringLiteral("B"), -1);
    store->movePostCapturePipelineStage(QStringLiteral("D"), +1);
    store->movePostCapturePipelineStage(QStringLiteral("nope"), +1);
    // The smallest int points towards the front, where B already is, so this call too changes
    // nothing.
    store->movePostCapturePipelineStage(QStringLiteral("B"), std::numeric_limits<int>::min());
    EXPECT_TRUE(defaults.changedKeys().isEmpty());
    EXPECT_EQ(changes.count(), 0);

    // A far-out direction is clamped to the last place and swaps with the stage there.
    store->movePostCapturePipelineStage(QStringLiteral("B"), std::numeric_limits<int>::max());
    // B is first, and the move takes it to the last place, swapping it with D. A and C stay where
    // they were, and the orders are renumbered again.
    EXPECT_EQ(idsInRunOrder(store->postCapturePipelineStages()),
        QStringList({ QStringLiteral("D"), QStringLiteral("A"), QStringLiteral("C"),
            QStringLiteral("B") }));
    EXPECT_EQ(
        ordersInRunOrder(store->postCapturePipelineStages()), QList<qint64>({ 10, 20, 30, 40 }));
}

TEST_F(PipelineStageListTest, EqualOrdersRunByIdAndAMoveMakesThemDistinct)
{
    seedSettled();
    const auto store = makeStore();
    // a and b share order 10, and ties run by id. So c, with order 5, runs first, then a, then b.
    store->setPostCapturePipelineStages({ stage(QStringLiteral("b"), kTranslate, 10),
        stage(QStringLiteral("a"), kImageOCR, 10), stage(QStringLiteral("c"), kSummarize, 5) });
    EXPECT_EQ(idsInRunOrder(store->postCapturePipelineStages()),
        QStringList({ QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b") }));

    // Moving b one place forward puts it ahead of a. Renumbering then gives every stage a distinct
    // order, 10, 20, 30, so the tie is gone.
    store->movePostCapturePipelineStage(QStringLiteral("b"), -1);
    EXPECT_EQ(idsInRunOrder(store->postCapturePipelineStages()),
        QStringList({ QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a") }));
    EXPECT_EQ(ordersInRunOrder(store->postCapturePipelineStages()), QList<qint64>({ 10, 20, 30 }));
}

TEST_F(PipelineStageListTest, UpdatingReplacesTheStageWithThatIdOnly)
{
    seedSettled();
    const auto store = makeStore();
    store->setPostCapturePipelineStages(
        { stage(QStringLiteral("A"), kImageOCR, 10), stage(QStringLiteral("B"), kTranslate, 20) });

    defaults.clearLog();
    // Z matches B in plugin and order but not in id. Update finds stages by id only, so nothing is
    // written.
    ClipPipelineStageConfiguration unknown = stage(QStringLiteral("Z"), kTranslate, 20);
    store->updatePostCapturePipelineStage(unknown);
    EXPECT_TRUE(defaults.changedKeys().isEmpty());

    ClipPipelineStageConfiguration changed = stage(QStringLiteral("B"), kTranslate, 20);
    changed.enabled = true;
    store->updatePostCapturePipelineStage(changed);
    // Only B is replaced. A and the positions in the held list stay as they were.
    EXPECT_EQ(store->postCapturePipelineStages(),
        (QList<ClipPipelineStageConfiguration> {
            stage(QStringLiteral("A"), kImageOCR, 10), changed }));
    EXPECT_EQ(defaults.changedKeys(), QStringList { kStagesKey });
    EXPECT_EQ(decodeStages(*defaults.bytesValue(kStagesKey)), store->postCapturePipelineStages());
}

TEST_F(PipelineStageListTest, ResetStoresFreshDefaultsFollowingTheRecognitionSwitch)
{
    seedSettled();
    const auto store = makeStore();
    // Reset reads the recognition switch at the time it is called, not its value from when the
    // store started.
    store->setAutoOCRImagesEnabled(true);
    store->resetPostCapturePipelineStages();
    const auto first = store->postCapturePipelineStages();
    ASSERT_EQ(first.size(), 4);
    for (const auto& s : first) {
        // With the switch on, only the image recognition stage of the four defaults is enabled.
        EXPECT_EQ(s.enabled, s.pluginID == kImageOCR);
    }
    EXPECT_EQ(decodeStages(*defaults.bytesValue(kStagesKey)), first);

    store->setAutoOCRImagesEnabled(false);
    store->resetPostCapturePipelineStages();
    for (const auto& s : store->postCapturePipelineStages()) {
        EXPECT_FALSE(s.enabled);
    }
    // Each reset makes new stage ids, so two resets give lists whose ids differ.
    EXPECT_NE(idsInRunOrder(store->postCapturePipelineStages()), idsInRunOrder(first));
}

} // namespace
