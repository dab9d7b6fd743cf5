/*
 * Converts pipeline stage configurations to and from JSON, decodes a stored list, orders stages
 * for a run and hashes them. Decoding goes through a local reader that keeps reading after a
 * problem, so every field is filled, but it remembers only the first error. fromJson reports that
 * error once all keys have been read. decodeList stops at the first bad element and names it by
 * its one-based position.
 */
#include "Pipeline/ClipPipelineStageConfiguration.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <optional>

namespace {

// Reads required keys, keeping the first problem found.
class FieldReader
{
public:
    // Keeps a reference to the object, so the reader must not outlive it; the subject prefixes
    // every message it builds.
    FieldReader(const QJsonObject& object, QString subject)
        : m_object(object)
        , m_subject(std::move(subject))
    { }

    const std::optional<QString>& error() const { return m_error; }

    QJsonValue require(const QString& key)
    {
        // Only an absent key is undefined; a JSON null is present, so the typed readers below
        // refuse it as mistyped rather than missing.
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined()) {
            fail(QStringLiteral("%1: \"%2\" is missing.").arg(m_subject, key));
        }
        return value;
    }

    QString string(const QString& key)
    {
        const QJsonValue value = require(key);
        // An absent key has already failed in require, so only a present value of another type
        // adds a message; toString then yields an empty string.
        if (!value.isUndefined() && !value.isString()) {
            mistyped(key, QStringLiteral("a string"));
        }
        return value.toString();
    }

    bool boolean(const QString& key)
    {
        const QJsonValue value = require(key);
        // A non-boolean value is reported and read as false.
        if (!value.isUndefined() && !value.isBool()) {
            mistyped(key, QStringLiteral("true or false"));
        }
        return value.toBool();
    }

    qint64 integer(const QString& key)
    {
        const QJsonValue value = require(key);
        if (value.isUndefined()) {
            return 0;
        }
        // A whole number in 64-bit range; two different fallbacks tell a real 0 or 1 apart.
        const qint64 number = value.toInteger(0);
        // A JSON 3 gives 3 with both fallbacks and is kept. A 2.5 gives 0 and then 1, so it is
        // refused. A string "3" fails isDouble.
        if (!value.isDouble() || number != value.toInteger(1)) {
            mistyped(key, QStringLiteral("an integer"));
        }
        return number;
    }

    QStringList strings(const QString& key)
    {
        const QJsonValue value = require(key);
        if (value.isUndefined()) {
            return {};
        }
        QStringList result;
        // A non-array yields an empty list. An array with a non-string element still yields a
        // list, with empty strings in those places, but the key is reported as mistyped.
        bool allStrings = value.isArray();
        for (const QJsonValue element : value.toArray()) {
            allStrings = allStrings && element.isString();
            result.append(element.toString());
        }
        if (!allStrings) {
            mistyped(key, QStringLiteral("an array of strings"));
        }
        return result;
    }

    QMap<QString, QString> stringMap(const QString& key)
    {
        const QJsonValue value = require(key);
        if (value.isUndefined()) {
            return {};
        }
        QMap<QString, QString> result;
        // A non-object yields an empty map. The QMap holds the keys sorted, whatever their order
        // in the JSON.
        bool allStrings = value.isObject();
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            allStrings = allStrings && it.value().isString();
            result.insert(it.key(), it.value().toString());
        }
        if (!allStrings) {
            mistyped(key, QStringLiteral("an object of string values"));
        }
        return result;
    }

    void mistyped(const QString& key, const QString& expected)
    {
        fail(QStringLiteral("%1: \"%2\" must be %3.").arg(m_subject, key, expected));
    }

    void fail(const QString& message)
    {
        // Later problems never overwrite the first one, so the message names the earliest key in
        // read order.
        if (!m_error) {
            m_error = message;
        }
    }

private:
    // A reference, not a copy; see the constructor.
    const QJsonObject& m_object;
    QString m_subject;
    std::optional<QString> m_error;
};

} // namespace

QJsonObject ClipPipelineStageConfiguration::toJson() const
{
    QJsonObject settingsObject;
    // Copies the settings map into a JSON object, each value as a JSON string, matching what
    // stringMap accepts back.
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        settingsObject.insert(it.key(), it.value());
    }
    // Writes every key that fromJson requires, so a missing key is never the reason a written
    // stage is refused.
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
    FieldReader read(object, subject);
    ClipPipelineStageConfiguration stage;
    // Every read runs even after an error, so the stage is filled as far as it goes; only the
    // first error survives.
    stage.id = read.string(QStringLiteral("id"));
    stage.pluginID = read.string(QStringLiteral("pluginID"));
    stage.enabled = read.boolean(QStringLiteral("enabled"));
    stage.order = read.integer(QStringLiteral("order"));
    // Fetched through require so that an absent key is reported like any other. A decoding error
    // goes through fail and counts only if no earlier key failed.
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
    // One check after all reads; on error the partly filled stage is thrown away.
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
    // Compact form: no indentation or line breaks.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

Result<QList<ClipPipelineStageConfiguration>, QString> ClipPipelineStageConfiguration::decodeList(
    const QByteArray& bytes)
{
    using R = Result<QList<ClipPipelineStageConfiguration>, QString>;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Reports the parser's text and byte offset, for example "... (unterminated object at offset
    // 17)."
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
        // One-based, so the first element is named "Stage 1" in every message about it.
        const QString subject = QStringLiteral("Stage %1").arg(i + 1);
        if (!array.at(i).isObject()) {
            // One element that is not an object rejects the whole list; no partial list is
            // returned.
            return R::failure(QStringLiteral("%1 must be a JSON object.").arg(subject));
        }
        auto stage = fromJson(array.at(i).toObject(), subject);
        if (!stage) {
            return R::failure(stage.error());
        }
        // Stages keep the array's order here; run order is applied separately by sortedForRun.
        stages.append(std::move(stage).value());
    }
    return stages;
}

QList<ClipPipelineStageConfiguration> ClipPipelineStageConfiguration::sortedForRun(
    QList<ClipPipelineStageConfiguration> stages)
{
    // Orders by the order field, then by id. A stable sort keeps stages with equal order and equal
    // id in their input order. Stages with order 2 and 1 run as 1 then 2, whatever their ids.
    std::stable_sort(stages.begin(), stages.end(),
        [](const ClipPipelineStageConfiguration& a, const ClipPipelineStageConfiguration& b) {
            if (a.order != b.order) {
                return a.order < b.order;
            }
            // Code-point order; UTF-16 unit order would differ for characters beyond U+FFFF.
            const QList<uint> left = a.id.toUcs4();
            const QList<uint> right = b.id.toUcs4();
            return std::lexicographical_compare(
                left.begin(), left.end(), right.begin(), right.end());
        });
    return stages;
}

size_t qHash(const ClipPipelineStageConfiguration& stage, size_t seed) noexcept
{
    // The settings are folded key by key in the QMap's sorted key order, so maps with equal
    // contents hash equally however they were filled.
    size_t settingsHash = 0;
    for (auto it = stage.settings.begin(); it != stage.settings.end(); ++it) {
        settingsHash = qHashMulti(settingsHash, it.key(), it.value());
    }
    // Hashes every field that operator== can compare, including the triggers as a range, so equal
    // stages give equal hashes.
    return qHashMulti(seed, stage.id, stage.pluginID, stage.enabled, stage.order,
        qHashRange(stage.triggers.begin(), stage.triggers.end()), stage.contentTypes,
        stage.failurePolicy, settingsHash);
}
