#pragma once

#include "Models/ClipItem.h"

#include <QString>

#include <optional>

// A clip with a fresh id, as a capture would make it, for tests and benchmarks that hand clips
// to a component directly.
inline ClipItem clipOf(ClipType type, std::optional<QString> text = std::nullopt,
    std::optional<QString> payload = std::nullopt, ClipOrigin origin = ClipOrigin::original)
{
    ClipItem clip;
    clip.id = ClipItem::newId();
    clip.type = type;
    clip.plainText = std::move(text);
    clip.payloadPath = std::move(payload);
    clip.origin = origin;
    return clip;
}
