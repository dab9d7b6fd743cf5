#pragma once

#include "Models/ClipPipelineTrigger.h"
#include "Utils/Result.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One configured post-capture stage, naming the plugin it runs by manifest id. Only enabled,
// order, id, triggers and pluginID decide what runs; the other fields are kept and written back
// unchanged.
struct ClipPipelineStageConfiguration
{
    QString id; // an upper-case UUID for the default stages
    QString pluginID;
    bool enabled = false;
    qint64 order = 0; // lower runs first
    QList<ClipPipelineTrigger> triggers;
    QStringList contentTypes;
    QString failurePolicy; // "continue" for the default stages
    QMap<QString, QString> settings;

    // {"id", "pluginID", "enabled", "order", "triggers", "contentTypes", "failurePolicy",
    // "settings"}.
    QJsonObject toJson() const;
    // All eight keys are required with their JSON types; other keys are ignored. `subject`
    // begins the error text.
    static Result<ClipPipelineStageConfiguration, QString> fromJson(
        const QJsonObject& object, const QString& subject = QStringLiteral("Stage"));

    // The stored form of a stage list: a compact JSON array of stage objects.
    static QByteArray encodeList(const QList<ClipPipelineStageConfiguration>& stages);
    // One unreadable record makes the whole list unreadable.
    static Result<QList<ClipPipelineStageConfiguration>, QString> decodeList(
        const QByteArray& bytes);

    // Run and display order: by order, then by id in code-point order; stages equal in both
    // keep their given order.
    static QList<ClipPipelineStageConfiguration> sortedForRun(
        QList<ClipPipelineStageConfiguration> stages);

    bool operator==(const ClipPipelineStageConfiguration&) const = default;
};

size_t qHash(const ClipPipelineStageConfiguration& stage, size_t seed = 0) noexcept;
