/*
 * Keeps one factor and applies it with an offset given per call.
 */
#pragma once
// factor x value + offset.
#include "platform/win32/winTypes.h"

class LinearValue {
public:
    explicit LinearValue(DWORD newFactor = 0) : factor(newFactor) {}
    DWORD Apply(DWORD x, DWORD offset) const;

    DWORD factor;
};
