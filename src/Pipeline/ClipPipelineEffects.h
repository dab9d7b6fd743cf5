#pragma once

#include <QtGlobal>

// A set of effect flags a run asks for, as bits of a signed 64-bit value. The flags carry no
// names: the built-in stages mark each stage they complete with the bit of value 8.
struct ClipPipelineEffects
{
    qint64 rawValue = 0;

    bool isEmpty() const { return rawValue == 0; }
    bool contains(ClipPipelineEffects other) const
    {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    ClipPipelineEffects united(ClipPipelineEffects other) const
    {
        return { rawValue | other.rawValue };
    }
    ClipPipelineEffects intersected(ClipPipelineEffects other) const
    {
        return { rawValue & other.rawValue };
    }
    ClipPipelineEffects subtracted(ClipPipelineEffects other) const
    {
        return { rawValue & ~other.rawValue };
    }
    void insert(ClipPipelineEffects other) { rawValue |= other.rawValue; }
    void remove(ClipPipelineEffects other) { rawValue &= ~other.rawValue; }

    bool operator==(const ClipPipelineEffects&) const = default;
};
