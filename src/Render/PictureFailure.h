#pragma once

#include "Render/RenderError.h"

#include <QSize>

// Why a picture gave no pixels.
struct PictureFailure
{
    enum class Reason {
        // Not a picture, or a damaged one.
        unreadable,
        // More pixels, input, scans or coefficients than a picture may have (declaredSize when
        // its header said).
        tooLarge,
        // One block of its metadata is over the limit.
        metadataTooLarge,
        // The renderer gave up on it: too slow, out of memory, missing, stopped or cancelled
        // (failure says which).
        notDecoded,
    };
    Reason reason = Reason::unreadable;
    QSize declaredSize;
    RenderFailure failure = RenderFailure::refused;
};
