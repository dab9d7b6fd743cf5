#pragma once

#include "Models/ClipItem.h"
#include "Pro/ProTriggerKind.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The input of one action: a plain copied value. Every field is given by whoever builds it;
// the engine carries only inputText and inputImageData from one action to the next.
struct ProActionContext
{
    ProTriggerKind trigger = ProTriggerKind::manual;
    // The clip the run started from.
    std::optional<ClipItem> clipboardItem;
    std::optional<QString> inputText;
    // PNG or any other image format the decoder reads.
    std::optional<QByteArray> inputImageData;
    std::optional<QString> sourceAppName;
    // An instruction from the user; nothing sets it and no action reads it yet.
    std::optional<QString> userPrompt;

    bool operator==(const ProActionContext&) const = default;
};
