#pragma once

#include <QString>

#include <optional>

// Where the clip of a pipeline run came from.
struct ClipPipelineSource
{
    // The clip's source application name.
    std::optional<QString> appName;
    // The identifier of the application in front when the run was built (not at capture).
    std::optional<QString> bundleIdentifier;
    // The clip's creation time, in the clip's own form: seconds since 1970.
    double capturedAt = 0.0;

    bool operator==(const ClipPipelineSource&) const = default;
};
