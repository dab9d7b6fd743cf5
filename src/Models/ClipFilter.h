#pragma once

#include "Models/ClipType.h"

#include <QString>

#include <array>
#include <optional>

// The drawer's filter tabs, in tab order.
enum class ClipFilter { all, text, media, document };

inline constexpr std::array<ClipFilter, 4> allClipFilters { ClipFilter::all, ClipFilter::text,
    ClipFilter::media, ClipFilter::document };

inline QString rawValue(ClipFilter filter)
{
    switch (filter) {
    case ClipFilter::all:
        return QStringLiteral("all");
    case ClipFilter::text:
        return QStringLiteral("text");
    case ClipFilter::media:
        return QStringLiteral("media");
    case ClipFilter::document:
        return QStringLiteral("document");
    }
    return {};
}

inline std::optional<ClipFilter> clipFilterFromRawValue(const QString& raw)
{
    for (const ClipFilter filter : allClipFilters) {
        if (rawValue(filter) == raw) {
            return filter;
        }
    }
    return std::nullopt;
}

// The tab title; lower-cased it also names the filter in the clear banner.
inline QString title(ClipFilter filter)
{
    switch (filter) {
    case ClipFilter::all:
        return QStringLiteral("All");
    case ClipFilter::text:
        return QStringLiteral("Text");
    case ClipFilter::media:
        return QStringLiteral("Media");
    case ClipFilter::document:
        return QStringLiteral("Document");
    }
    return {};
}

// Whether the tab lists clips of `type`: the text tab covers plain, rich text and HTML.
inline bool selects(ClipFilter filter, ClipType type)
{
    switch (filter) {
    case ClipFilter::all:
        return true;
    case ClipFilter::text:
        return type == ClipType::text || type == ClipType::rtf || type == ClipType::html;
    case ClipFilter::media:
        return type == ClipType::media;
    case ClipFilter::document:
        return type == ClipType::document;
    }
    return false;
}
