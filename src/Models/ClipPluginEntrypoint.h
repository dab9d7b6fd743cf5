#pragma once

#include "Utils/Result.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// How a plugin runs: built into the application, or a WebAssembly module at a path relative
// to its package folder.
class ClipPluginEntrypoint
{
public:
    enum class Kind { builtin, wasm };

    static ClipPluginEntrypoint builtin() { return ClipPluginEntrypoint(Kind::builtin, {}); }
    static ClipPluginEntrypoint wasm(QString path)
    {
        return ClipPluginEntrypoint(Kind::wasm, std::move(path));
    }

    Kind kind() const { return m_kind; }
    bool isWasm() const { return m_kind == Kind::wasm; }
    // The module's path for a WebAssembly entrypoint; none for a built-in one.
    std::optional<QString> wasmPath() const
    {
        return isWasm() ? std::optional<QString>(m_path) : std::nullopt;
    }

    // {"kind": "builtin"} or {"kind": "wasm", "path": "..."}.
    QJsonObject toJson() const;
    // The kind is matched exactly; "path" is required for "wasm" and ignored for "builtin".
    // Failures name `subject` and the key.
    static Result<ClipPluginEntrypoint, QString> fromJson(
        const QJsonValue& value, const QString& subject);

    bool operator==(const ClipPluginEntrypoint&) const = default;

private:
    ClipPluginEntrypoint(Kind kind, QString path)
        : m_kind(kind)
        , m_path(std::move(path))
    { }

    Kind m_kind;
    QString m_path; // empty for builtin
};

QString rawValue(ClipPluginEntrypoint::Kind kind);

inline size_t qHash(const ClipPluginEntrypoint& entrypoint, size_t seed = 0) noexcept
{
    return qHashMulti(
        seed, static_cast<int>(entrypoint.kind()), entrypoint.wasmPath().value_or(QString()));
}
