#pragma once
#include "platform/win32/winTypes.h"

namespace VEY {

class veyCounter {
public:
    veyCounter();

    void Increment();
    // False and unchanged at 0; otherwise counts down and is true on reaching 0.
    bool Decrement();
    DWORD GetCount() const { return count; }

private:
    DWORD count;
};

} // namespace VEY
