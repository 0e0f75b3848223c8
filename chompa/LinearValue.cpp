/*
 * Multiplies and adds in 32 unsigned bits, so large results wrap around.
 */
#include "chompa/LinearValue.h"

DWORD LinearValue::Apply(DWORD x, DWORD offset) const
{
    return factor * x + offset;
}
