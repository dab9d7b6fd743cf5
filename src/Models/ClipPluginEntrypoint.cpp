/*
 * Writes and reads a plugin's entrypoint object. `fromJson` validates in a fixed sequence: value
 * is an object, "kind" is present and a string, then either returns a built-in entrypoint at once
 * or requires a string "path" for "wasm". Each failure names the caller's subject and the key it
 * stopped at.
 */
#include "Models/ClipPluginEntrypoint.h"

QString rawValue(ClipPluginEntrypoint::Kind kind)
{
    // Any kind other than wasm is written as "builtin".
    return kind == ClipPluginEntrypoint::Kind::wasm ? QStringLiteral("wasm")
                                                    : QStringLiteral("builtin");
}

QJsonObject ClipPluginEntrypoint::toJson() const
{
    QJsonObject object { { QStringLiteral("kind"), rawValue(m_kind) } };
    // A built-in entrypoint writes no "path", so its empty stored path never reaches the JSON.
    if (isWasm()) {
        object.insert(QStringLiteral("path"), m_path);
    }
    return object;
}

Result<ClipPluginEntrypoint, QString> ClipPluginEntrypoint::fromJson(
    const QJsonValue& value, const QString& subject)
{
    using R = Result<ClipPluginEntrypoint, QString>;
    if (!value.isObject()) {
        return R::failure(QStringLiteral("%1: \"entrypoint\" must be an object.").arg(subject));
    }
    const QJsonObject object = value.toObject();
    const QJsonValue kind = object.value(QStringLiteral("kind"));
    if (kind.isUndefined()) {
        return R::failure(QStringLiteral("%1: \"entrypoint.kind\" is missing.").arg(subject));
    }
    if (!kind.isString()) {
        return R::failure(QStringLiteral("%1: \"entrypoint.kind\" must be a string.").arg(subject));
    }
    if (kind.toString() == QLatin1String("builtin")) {
        // A built-in entrypoint returns before "path" is examined, so a "path" key with any value
        // is ignored.
        return builtin();
    }
    // Kind names are compared exactly, so "WASM" or "Builtin" fail here.
    if (kind.toString() != QLatin1String("wasm")) {
        return R::failure(QStringLiteral("%1: \"entrypoint.kind\" must be \"wasm\" or \"builtin\".")
                              .arg(subject));
    }
    const QJsonValue path = object.value(QStringLiteral("path"));
    if (path.isUndefined()) {
        return R::failure(QStringLiteral("%1: \"entrypoint.path\" is missing.").arg(subject));
    }
    if (!path.isString()) {
        return R::failure(QStringLiteral("%1: \"entrypoint.path\" must be a string.").arg(subject));
    }
    return wasm(path.toString());
}
