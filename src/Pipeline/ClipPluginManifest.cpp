/*
 * Converts a plugin manifest between its JSON form and the struct. fromJson parses the bytes and
 * requires a single top-level object. fromJsonObject then reads every key through a local reader
 * that records only the first problem while still filling every field. The entrypoint and triggers
 * are decoded by their own functions, and their errors join the same first-error rule. toJson
 * writes the same keys that fromJsonObject reads.
 */
#include "Pipeline/ClipPluginManifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// Prefixes every message, as in "plugin.json: \"id\" is missing."
const QString manifestSubject = QStringLiteral("plugin.json");

// Reads one required key, leaving the error in `error` when it is absent or of the wrong type.
class FieldReader
{
public:
    // Keeps a reference to the object, so the reader must not outlive it.
    FieldReader(const QJsonObject& object, QString subject)
        : m_object(object)
        , m_subject(std::move(subject))
    { }

    const std::optional<QString>& error() const { return m_error; }

    QJsonValue require(const QString& key)
    {
        const QJsonValue value = m_object.value(key);
        // Only an absent key is undefined; a JSON null is present and is refused as mistyped by
        // the typed readers.
        if (value.isUndefined()) {
            fail(QStringLiteral("%1: \"%2\" is missing.").arg(m_subject, key));
        }
        return value;
    }

    QString string(const QString& key)
    {
        const QJsonValue value = require(key);
        // A present value of another type is reported and read as an empty string.
        if (!value.isUndefined() && !value.isString()) {
            mistyped(key, QStringLiteral("a string"));
        }
        return value.toString();
    }

    qint64 integer(const QString& key)
    {
        const QJsonValue value = require(key);
        if (value.isUndefined()) {
            return 0;
        }
        // A whole number in 64-bit range; two different fallbacks tell a real 0 or 1 apart.
        const qint64 number = value.toInteger(0);
        // A schemaVersion of 1 or 1.0 gives 1 with both fallbacks and is kept; 1.5 gives 0 and
        // then 1 and is refused.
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
        // A non-array yields an empty list. An array with non-string elements keeps its length,
        // with empty strings in their places, but it is reported as mistyped.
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

    void mistyped(const QString& key, const QString& expected)
    {
        fail(QStringLiteral("%1: \"%2\" must be %3.").arg(m_subject, key, expected));
    }

    void fail(const QString& message)
    {
        // The first problem in read order is the one reported; later ones are dropped.
        if (!m_error) {
            m_error = message;
        }
    }

private:
    const QJsonObject& m_object;
    QString m_subject;
    std::optional<QString> m_error;
};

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
    // Compact form: no indentation or line breaks.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

Result<ClipPluginManifest, QString> ClipPluginManifest::fromJson(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Reports the parser's text and byte offset after the file name.
    if (parseError.error != QJsonParseError::NoError) {
        return Result<ClipPluginManifest, QString>::failure(
            QStringLiteral("%1 is not valid JSON (%2 at offset %3).")
                .arg(manifestSubject, parseError.errorString())
                .arg(parseError.offset));
    }
    // A top-level array or scalar is refused before any key is read.
    if (!document.isObject()) {
        return Result<ClipPluginManifest, QString>::failure(
            QStringLiteral("%1 must hold one JSON object.").arg(manifestSubject));
    }
    return fromJsonObject(document.object());
}

Result<ClipPluginManifest, QString> ClipPluginManifest::fromJsonObject(const QJsonObject& object)
{
    using R = Result<ClipPluginManifest, QString>;
    FieldReader read(object, manifestSubject);
    ClipPluginManifest manifest;
    // Every read runs even after an error, so the manifest is filled as far as it goes.
    manifest.schemaVersion = read.integer(QStringLiteral("schemaVersion"));
    manifest.id = read.string(QStringLiteral("id"));
    manifest.name = read.string(QStringLiteral("name"));
    manifest.version = read.string(QStringLiteral("version"));
    manifest.author = read.string(QStringLiteral("author"));
    manifest.description = read.string(QStringLiteral("description"));

    const QJsonValue entrypoint = read.require(QStringLiteral("entrypoint"));
    // Absence is already reported by require; the entrypoint decoder sees only a present value.
    if (!entrypoint.isUndefined()) {
        auto decoded = ClipPluginEntrypoint::fromJson(entrypoint, manifestSubject);
        if (decoded) {
            manifest.entrypoint = decoded.value();
        } else {
            // Kept only if no earlier key has failed.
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

    // One check after all reads; on error the partly filled manifest is thrown away.
    if (read.error()) {
        return R::failure(*read.error());
    }
    return manifest;
}
