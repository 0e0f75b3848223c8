/*
 * Keeps an unsigned count that stops at zero and signals when it gets there.
 */
#include "vey/core/veyCounter.h"

namespace VEY {

veyCounter::veyCounter()
    : count(0)
{
}

void veyCounter::Increment()
{
    ++count;
}

bool veyCounter::Decrement()
{
    if (count == 0)
        return false;
    return --count == 0;
}

} // namespace VEY
