#pragma once

#include <QString>

// Where a clip came from: captured from the clipboard (or a paste copy of such a clip), or
// saved from an action's result.
enum class ClipOrigin { original, proDerived };

inline QString rawValue(ClipOrigin origin)
{
    return origin == ClipOrigin::proDerived ? QStringLiteral("proDerived")
                                            : QStringLiteral("original");
}

// Only the exact text "proDerived" reads as derived; every other value (other letter case
// included) is an original clip.
inline ClipOrigin clipOriginFromRawValue(const QString& raw)
{
    return raw == QLatin1String("proDerived") ? ClipOrigin::proDerived : ClipOrigin::original;
}
