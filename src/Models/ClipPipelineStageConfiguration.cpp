/*
 * Converts a pipeline stage to and from its JSON record, stores whole stage lists as one compact
 * JSON array, and sorts stages into run order. `decodeList` parses the bytes, then hands each
 * element to `fromJson`, so a single bad stage rejects the whole list. `fromJson` reads every
 * field through one `JsonFieldReader`, routes trigger errors into that same reader and checks for
 * an error only once, after all fields have been read.
 */
#include "Models/ClipPipelineStageConfiguration.h"

#include "Utils/JsonFieldReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <optional>

QJsonObject ClipPipelineStageConfiguration::toJson() const
{
    QJsonObject settingsObject;
    // Settings are string-to-string, so each value lands in the object as a JSON string, and a map
    // with no entries writes an empty object.
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        settingsObject.insert(it.key(), it.value());
    }
    return QJsonObject {
        { QStringLiteral("id"), id },
        { QStringLiteral("pluginID"), pluginID },
        { QStringLiteral("enabled"), enabled },
        { QStringLiteral("order"), order },
        { QStringLiteral("triggers"), clipPipelineTriggersToJson(triggers) },
        { QStringLiteral("contentTypes"), QJsonArray::fromStringList(contentTypes) },
        { QStringLiteral("failurePolicy"), failurePolicy },
        { QStringLiteral("settings"), settingsObject },
    };
}

Result<ClipPipelineStageConfiguration, QString> ClipPipelineStageConfiguration::fromJson(
    const QJsonObject& object, const QString& subject)
{
    using R = Result<ClipPipelineStageConfiguration, QString>;
    JsonFieldReader read(object, subject);
    ClipPipelineStageConfiguration stage;
    stage.id = read.string(QStringLiteral("id"));
    stage.pluginID = read.string(QStringLiteral("pluginID"));
    stage.enabled = read.boolean(QStringLiteral("enabled"));
    stage.order = read.integer(QStringLiteral("order"));
    // Triggers are decoded separately because they need name matching. A decoding error is passed
    // to the reader so that it surfaces through the same error check as the other fields.
    const QJsonValue triggers = read.require(QStringLiteral("triggers"));
    if (!triggers.isUndefined()) {
        auto decoded = clipPipelineTriggersFromJson(triggers, subject, QStringLiteral("triggers"));
        if (decoded) {
            stage.triggers = decoded.value();
        } else {
            read.fail(decoded.error());
        }
    }
    stage.contentTypes = read.strings(QStringLiteral("contentTypes"));
    stage.failurePolicy = read.string(QStringLiteral("failurePolicy"));
    stage.settings = read.stringMap(QStringLiteral("settings"));
    // The reader is asked once, after all fields have been read, so the stage is discarded if any
    // field failed.
    if (read.error()) {
        return R::failure(*read.error());
    }
    return stage;
}

QByteArray ClipPipelineStageConfiguration::encodeList(
    const QList<ClipPipelineStageConfiguration>& stages)
{
    QJsonArray array;
    for (const ClipPipelineStageConfiguration& stage : stages) {
        array.append(stage.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

Result<QList<ClipPipelineStageConfiguration>, QString> ClipPipelineStageConfiguration::decodeList(
    const QByteArray& bytes)
{
    using R = Result<QList<ClipPipelineStageConfiguration>, QString>;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // The error text carries Qt's parse message and the byte offset where parsing stopped.
    if (parseError.error != QJsonParseError::NoError) {
        return R::failure(QStringLiteral("The stage list is not valid JSON (%1 at offset %2).")
                              .arg(parseError.errorString())
                              .arg(parseError.offset));
    }
    if (!document.isArray()) {
        return R::failure(QStringLiteral("The stage list must be a JSON array."));
    }
    QList<ClipPipelineStageConfiguration> stages;
    const QJsonArray array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Stage numbers in error texts start at one: the first element is "Stage 1".
        const QString subject = QStringLiteral("Stage %1").arg(i + 1);
        if (!array.at(i).isObject()) {
            return R::failure(QStringLiteral("%1 must be a JSON object.").arg(subject));
        }
        auto stage = fromJson(array.at(i).toObject(), subject);
        if (!stage) {
            return R::failure(stage.error());
        }
        // The first failing element stops decoding, so a returned list always holds every element
        // of the array.
        stages.append(std::move(stage).value());
    }
    return stages;
}

QList<ClipPipelineStageConfiguration> ClipPipelineStageConfiguration::sortedForRun(
    QList<ClipPipelineStageConfiguration> stages)
{
    // stable_sort keeps stages equal in both order and id in their given order.
    std::stable_sort(stages.begin(), stages.end(),
        [](const ClipPipelineStageConfiguration& a, const ClipPipelineStageConfiguration& b) {
            if (a.order != b.order) {
                return a.order < b.order;
            }
            // Code-point order; UTF-16 unit order would differ for characters beyond U+FFFF.
            const QList<uint> left = a.id.toUcs4();
            const QList<uint> right = b.id.toUcs4();
            // Example: U+1F600 is stored as the surrogate unit 0xD83D, which is below U+FF5E in
            // UTF-16 order. Code-point order places it after U+FF5E.
            return std::lexicographical_compare(
                left.begin(), left.end(), right.begin(), right.end());
        });
    return stages;
}

size_t qHash(const ClipPipelineStageConfiguration& stage, size_t seed) noexcept
{
    size_t settingsHash = 0;
    // QMap iterates in key order, so equal maps fold their pairs in the same sequence and hash
    // equal.
    for (auto it = stage.settings.begin(); it != stage.settings.end(); ++it) {
        settingsHash = qHashMulti(settingsHash, it.key(), it.value());
    }
    return qHashMulti(seed, stage.id, stage.pluginID, stage.enabled, stage.order,
        qHashRange(stage.triggers.begin(), stage.triggers.end()), stage.contentTypes,
        stage.failurePolicy, settingsHash);
}
