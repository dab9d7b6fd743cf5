/*
 * Tests the stored form of the clip pipeline's stage list. decodeList turns a JSON array into
 * stages or an error, encodeList writes them back compactly, sortedForRun gives the order stages
 * run in, and defaultPostCaptureStages supplies the built-in set. storedList is the shared
 * fixture: a full stage, then one with empty lists, a negative order and an unknown key. The error
 * test damages that second record one field at a time, and stage() builds minimal stages for the
 * ordering cases.
 */
#include "Models/ClipPipelineStageConfiguration.h"

#include "Models/BuiltInClipPlugin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Fills in only what the sort and comparisons read; pluginID tells apart stages that tie on id and
// order.
ClipPipelineStageConfiguration stage(QString id, qint64 order, QString pluginID = "p")
{
    ClipPipelineStageConfiguration s;
    s.id = std::move(id);
    s.pluginID = std::move(pluginID);
    s.order = order;
    s.triggers = { ClipPipelineTrigger::postCapture };
    s.failurePolicy = "continue";
    return s;
}

// The second record lists its keys in reverse and adds "extra", so decoding must depend on neither
// key order nor the absence of unknown keys.
const QByteArray storedList = R"([
  {"id":"B","pluginID":"com.tovrelgard.brevanta.builtin.translate-text","enabled":true,
   "order":20,"triggers":["postCapture","manual"],"contentTypes":["text","html"],
   "failurePolicy":"stop","settings":{"target":"german","tone":""}},
  {"settings":{},"failurePolicy":"continue","contentTypes":[],"triggers":[],"order":-5,
   "enabled":false,"pluginID":"org.example.other","id":"A","extra":1}
])";

TEST(ClipPipelineStageConfigurationTest, StoredListRoundTripsEveryField)
{
    const auto decoded = ClipPipelineStageConfiguration::decodeList(storedList);
    // On failure the decoder's error is printed, naming the record and key.
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    const QList<ClipPipelineStageConfiguration>& stages = decoded.value();
    ASSERT_EQ(stages.size(), 2);
    const ClipPipelineStageConfiguration& first = stages.at(0);
    EXPECT_EQ(first.id, "B");
    EXPECT_EQ(first.pluginID, "com.tovrelgard.brevanta.builtin.translate-text");
    EXPECT_TRUE(first.enabled);
    EXPECT_EQ(first.order, 20);
    EXPECT_EQ(first.triggers,
        (QList<ClipPipelineTrigger> {
            ClipPipelineTrigger::postCapture, ClipPipelineTrigger::manual }));
    EXPECT_EQ(first.contentTypes, (QStringList { "text", "html" }));
    EXPECT_EQ(first.failurePolicy, "stop");
    // Settings are a string map, and an empty string value is kept rather than dropped.
    EXPECT_EQ(first.settings, (QMap<QString, QString> { { "target", "german" }, { "tone", "" } }));
    EXPECT_EQ(stages.at(1).order, -5);
    EXPECT_TRUE(stages.at(1).triggers.isEmpty());

    // Written compactly and read back unchanged, order of the list kept.
    const QByteArray encoded = ClipPipelineStageConfiguration::encodeList(stages);
    // Compact output has no newline, and the unknown key is not written back.
    EXPECT_FALSE(encoded.contains('\n'));
    EXPECT_FALSE(encoded.contains("extra"));
    EXPECT_EQ(ClipPipelineStageConfiguration::decodeList(encoded).value(), stages);

    const QJsonObject written = QJsonDocument::fromJson(encoded).array().at(0).toObject();
    // Exactly the eight known keys are written, with enabled as a JSON boolean and order as an
    // integer.
    EXPECT_EQ(written.keys().size(), 8);
    EXPECT_TRUE(written["enabled"].isBool());
    EXPECT_EQ(written["order"].toInteger(), 20);

    EXPECT_TRUE(ClipPipelineStageConfiguration::decodeList("[]").value().isEmpty());
}

TEST(ClipPipelineStageConfigurationTest, OneBadRecordMakesTheWholeListUnreadable)
{
    struct Case
    {
        const char* key;
        QJsonValue value; // Undefined: the key is removed
    };
    // Each case breaks one field of the second record: a missing key, a wrong JSON type, a
    // fractional order, an unknown or wrongly cased trigger, a non-string list item or setting
    // value, or settings given as an array.
    const Case cases[] = {
        { "id", QJsonValue::Undefined },
        { "pluginID", QJsonValue::Undefined },
        { "enabled", QJsonValue::Undefined },
        { "order", QJsonValue::Undefined },
        { "triggers", QJsonValue::Undefined },
        { "contentTypes", QJsonValue::Undefined },
        { "failurePolicy", QJsonValue::Undefined },
        { "settings", QJsonValue::Undefined },
        { "id", 1 },
        { "pluginID", QJsonValue::Null },
        { "enabled", 1 },
        { "enabled", "true" },
        { "order", "10" },
        { "order", 10.5 },
        { "triggers", QJsonArray { "postCapture", "onCopy" } },
        { "triggers", QJsonArray { "PostCapture" } },
        { "triggers", "postCapture" },
        { "contentTypes", QJsonArray { QJsonValue::Null } },
        { "failurePolicy", false },
        { "settings", QJsonObject { { "target", 1 } } },
        { "settings", QJsonArray {} },
    };
    const QJsonArray good = QJsonDocument::fromJson(storedList).array();
    for (const Case& c : cases) {
        QJsonObject broken = good.at(1).toObject();
        if (c.value.isUndefined()) {
            broken.remove(c.key);
        } else {
            broken[c.key] = c.value;
        }
        // The good record stays first, so the error must name the second; stage numbers in errors
        // count from 1.
        const QByteArray bytes = QJsonDocument(QJsonArray { good.at(0), broken }).toJson();
        const auto decoded = ClipPipelineStageConfiguration::decodeList(bytes);
        ASSERT_FALSE(decoded.ok()) << c.key;
        // The error quotes the offending key in double quotes.
        EXPECT_TRUE(decoded.error().contains(QStringLiteral("\"%1\"").arg(c.key)))
            << decoded.error().toStdString();
        EXPECT_TRUE(decoded.error().startsWith("Stage 2")) << decoded.error().toStdString();
    }
    // Empty input, an object instead of an array, a non-object element and truncated JSON are all
    // rejected.
    for (const QByteArray& bytes :
        { QByteArray(), QByteArray("{}"), QByteArray("[1]"), QByteArray("[{\"id\":") }) {
        EXPECT_FALSE(ClipPipelineStageConfiguration::decodeList(bytes).ok()) << bytes.data();
    }
}

TEST(ClipPipelineStageConfigurationTest, RunOrderIsOrderThenIdAndStable)
{
    auto twin = stage("X", 10, "first");
    auto twinLater = stage("X", 10, "second");
    // Stages sort by order, then by id, and stages equal on both keep their stored order. So m at
    // -1 runs first, the two X/10 twins keep first before second, and upper-case X and Z come
    // before lower-case a.
    const QList<ClipPipelineStageConfiguration> stored {
        stage("b", 20),
        twin,
        stage("Z", 10),
        stage("a", 20),
        twinLater,
        stage("\U0001F600", 5), // beyond U+FFFF: sorts after U+FF5E in code-point order...
        stage("\uFF5E", 5), // ...though its first UTF-16 unit (U+D83D) sorts before it
        stage("m", -1),
    };
    QStringList runOrder;
    for (const auto& s : ClipPipelineStageConfiguration::sortedForRun(stored)) {
        runOrder << s.id + "/" + QString::number(s.order) + "/" + s.pluginID;
    }
    EXPECT_EQ(runOrder,
        (QStringList { "m/-1/p", "\uFF5E/5/p", "\U0001F600/5/p", "X/10/first", "X/10/second",
            "Z/10/p", "a/20/p", "b/20/p" }));
}

TEST(ClipPipelineStageConfigurationTest, DefaultStagesAreFourSwitchedOffWithFreshIds)
{
    // Called twice to show that each call makes new ids.
    const QList<ClipPipelineStageConfiguration> first = defaultPostCaptureStages();
    const QList<ClipPipelineStageConfiguration> second = defaultPostCaptureStages();
    // Expected plugin, order and content types by position; the four stages use orders 10 to 40.
    const struct
    {
        BuiltInClipPlugin plugin;
        qint64 order;
        QStringList contentTypes;
    } expected[] = {
        { BuiltInClipPlugin::imageOCR, 10, { "image" } },
        { BuiltInClipPlugin::translateText, 20, { "text" } },
        { BuiltInClipPlugin::summarizeText, 30, { "text" } },
        { BuiltInClipPlugin::addToVocabulary, 40, { "text" } },
    };
    ASSERT_EQ(first.size(), 4);
    ASSERT_EQ(second.size(), 4);
    const QRegularExpression upperUuid(
        "^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    QSet<QString> ids;
    for (qsizetype i = 0; i < 4; ++i) {
        const auto& s = first.at(i);
        const auto& row = expected[i];
        EXPECT_EQ(s.pluginID, builtInPluginID(row.plugin));
        EXPECT_EQ(s.order, row.order);
        EXPECT_EQ(s.contentTypes, row.contentTypes);
        EXPECT_FALSE(s.enabled);
        EXPECT_EQ(s.triggers, QList<ClipPipelineTrigger> { ClipPipelineTrigger::postCapture });
        EXPECT_EQ(s.failurePolicy, "continue");
        EXPECT_TRUE(s.settings.isEmpty());
        EXPECT_TRUE(upperUuid.match(s.id).hasMatch()) << s.id.toStdString();

        // The second call differs only in its ids.
        auto again = second.at(i);
        EXPECT_NE(again.id, s.id);
        again.id = s.id;
        EXPECT_EQ(again, s);
        ids << first.at(i).id << second.at(i).id;
    }
    // Eight distinct ids: none repeats within a call or between the two calls.
    EXPECT_EQ(ids.size(), 8);
    // The defaults survive an encode and decode unchanged.
    EXPECT_EQ(ClipPipelineStageConfiguration::decodeList(
                  ClipPipelineStageConfiguration::encodeList(first))
                  .value(),
        first);
}

} // namespace
