#pragma once

#include "Models/ClipPipelineTrigger.h"
#include "Models/ClipPluginEntrypoint.h"
#include "Utils/Result.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The description of a plugin: held in memory for the built-in plugins, read from
// "plugin.json" for a plugin package. Only name, version, description and the entrypoint
// kind are shown; the other declarations are kept but never consulted.
struct ClipPluginManifest
{
    qint64 schemaVersion = 1;
    QString id; // reverse-DNS style
    QString name;
    QString version;
    QString author;
    QString description;
    ClipPluginEntrypoint entrypoint = ClipPluginEntrypoint::builtin();
    QList<ClipPipelineTrigger> triggers;
    QStringList contentTypes;
    QStringList permissions;

    // The ten keys of "plugin.json".
    QJsonObject toJson() const;
    QByteArray toJsonBytes() const;

    // Strict reading: all ten keys are required with their JSON types, trigger names and the
    // entrypoint kind must match exactly; other keys are ignored. The error names the key.
    static Result<ClipPluginManifest, QString> fromJson(const QByteArray& bytes);
    static Result<ClipPluginManifest, QString> fromJsonObject(const QJsonObject& object);

    bool operator==(const ClipPluginManifest&) const = default;
};

inline size_t qHash(const ClipPluginManifest& m, size_t seed = 0) noexcept
{
    return qHashMulti(seed, m.schemaVersion, m.id, m.name, m.version, m.author, m.description,
        m.entrypoint, qHashRange(m.triggers.begin(), m.triggers.end()), m.contentTypes,
        m.permissions);
}
