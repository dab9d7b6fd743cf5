#pragma once

#include "Render/RenderProtocol.h"

#include <QByteArray>
#include <QString>

// Why a request to the renderer gave no answer.
enum class RenderFailure {
    // The renderer could not be started (not installed beside the program).
    rendererMissing,
    // The request took longer than its wall-clock or processor limit.
    timedOut,
    // The renderer ran out of memory under its limit.
    outOfMemory,
    // The renderer refused the input and said why (RenderError::code, RenderError::reason).
    refused,
    // The renderer died, or the program is quitting.
    stopped,
    // The caller no longer wanted the answer (the selection moved on).
    cancelled,
    // The renderer broke the exchange: an answer too large, of the wrong kind or ill-formed.
    malformed,
};

struct RenderError
{
    RenderFailure failure = RenderFailure::stopped;
    // For refused: the renderer's reason code and its short text.
    RenderProtocol::Refusal code = RenderProtocol::Refusal::unreadable;
    QString reason;
    // For timedOut: the renderer met its processor limit (SIGXCPU), not the wall clock.
    bool processorLimit = false;
};

// One whole answer frame: its tag and its body.
struct RenderAnswer
{
    RenderProtocol::Tag tag = RenderProtocol::Tag::failure;
    QByteArray body;
};
