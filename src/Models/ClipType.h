#pragma once

#include <QString>

#include <array>
#include <optional>

// The kind of a clip. The case names are also the values stored in the database.
enum class ClipType { text, rtf, html, media, document };

inline constexpr std::array<ClipType, 5> allClipTypes { ClipType::text, ClipType::rtf,
    ClipType::html, ClipType::media, ClipType::document };

inline QString rawValue(ClipType type)
{
    switch (type) {
    case ClipType::text:
        return QStringLiteral("text");
    case ClipType::rtf:
        return QStringLiteral("rtf");
    case ClipType::html:
        return QStringLiteral("html");
    case ClipType::media:
        return QStringLiteral("media");
    case ClipType::document:
        return QStringLiteral("document");
    }
    return {};
}

// The case whose stored string is exactly `raw`; none for anything else.
inline std::optional<ClipType> clipTypeFromRawValue(const QString& raw)
{
    for (const ClipType type : allClipTypes) {
        if (rawValue(type) == raw) {
            return type;
        }
    }
    return std::nullopt;
}

inline QString displayName(ClipType type)
{
    switch (type) {
    case ClipType::text:
        return QStringLiteral("Text");
    case ClipType::rtf:
        return QStringLiteral("Rich Text");
    case ClipType::html:
        return QStringLiteral("HTML");
    case ClipType::media:
        return QStringLiteral("Media");
    case ClipType::document:
        return QStringLiteral("Document");
    }
    return {};
}
