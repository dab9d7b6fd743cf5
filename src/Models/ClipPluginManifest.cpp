/*
 * Converts a plugin manifest to and from the "plugin.json" document. `fromJson` parses the bytes
 * and requires one top-level object, then passes it to `fromJsonObject`. That function reads the
 * scalar keys through a `JsonFieldReader` and decodes entrypoint and triggers with their own
 * readers, passing their errors back into the reader. Every error message begins with the file
 * name held in `manifestSubject`.
 */
#include "Models/ClipPluginManifest.h"

#include "Utils/JsonFieldReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// The file name used as the subject of every error message, so messages read as "plugin.json:
// ...".
const QString manifestSubject = QStringLiteral("plugin.json");

QJsonArray toArray(const QStringList& strings)
{
    return QJsonArray::fromStringList(strings);
}

} // namespace

QJsonObject ClipPluginManifest::toJson() const
{
    return QJsonObject {
        { QStringLiteral("schemaVersion"), schemaVersion },
        { QStringLiteral("id"), id },
        { QStringLiteral("name"), name },
        { QStringLiteral("version"), version },
        { QStringLiteral("author"), author },
        { QStringLiteral("description"), description },
        { QStringLiteral("entrypoint"), entrypoint.toJson() },
        { QStringLiteral("triggers"), clipPipelineTriggersToJson(triggers) },
        { QStringLiteral("contentTypes"), toArray(contentTypes) },
        { QStringLiteral("permissions"), toArray(permissions) },
    };
}

QByteArray ClipPluginManifest::toJsonBytes() const
{
    // The compact form puts the manifest on one line with no spacing.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

Result<ClipPluginManifest, QString> ClipPluginManifest::fromJson(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The error text carries Qt's parse message and the byte offset where parsing stopped.
        return Result<ClipPluginManifest, QString>::failure(
            QStringLiteral("%1 is not valid JSON (%2 at offset %3).")
                .arg(manifestSubject, parseError.errorString())
                .arg(parseError.offset));
    }
    if (!document.isObject()) {
        return Result<ClipPluginManifest, QString>::failure(
            QStringLiteral("%1 must hold one JSON object.").arg(manifestSubject));
    }
    // Parsing and field validation are split, so a caller that already holds the object can
    // validate it without serializing it first.
    return fromJsonObject(document.object());
}

Result<ClipPluginManifest, QString> ClipPluginManifest::fromJsonObject(const QJsonObject& object)
{
    using R = Result<ClipPluginManifest, QString>;
    JsonFieldReader read(object, manifestSubject);
    ClipPluginManifest manifest;
    manifest.schemaVersion = read.integer(QStringLiteral("schemaVersion"));
    manifest.id = read.string(QStringLiteral("id"));
    manifest.name = read.string(QStringLiteral("name"));
    manifest.version = read.string(QStringLiteral("version"));
    manifest.author = read.string(QStringLiteral("author"));
    manifest.description = read.string(QStringLiteral("description"));

    // Entrypoint and triggers are validated by their own readers. Their errors go into the reader,
    // so all failures come out through the single check at the end.
    const QJsonValue entrypoint = read.require(QStringLiteral("entrypoint"));
    if (!entrypoint.isUndefined()) {
        auto decoded = ClipPluginEntrypoint::fromJson(entrypoint, manifestSubject);
        if (decoded) {
            manifest.entrypoint = decoded.value();
        } else {
            read.fail(decoded.error());
        }
    }

    const QJsonValue triggers = read.require(QStringLiteral("triggers"));
    if (!triggers.isUndefined()) {
        auto decoded
            = clipPipelineTriggersFromJson(triggers, manifestSubject, QStringLiteral("triggers"));
        if (decoded) {
            manifest.triggers = decoded.value();
        } else {
            read.fail(decoded.error());
        }
    }

    manifest.contentTypes = read.strings(QStringLiteral("contentTypes"));
    manifest.permissions = read.strings(QStringLiteral("permissions"));

    // Checked once, after all keys have been read, so a manifest with any failing key is
    // discarded.
    if (read.error()) {
        return R::failure(*read.error());
    }
    return manifest;
}
