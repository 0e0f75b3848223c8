#include "vey/core/veyCriticalSection.h"

namespace VEY {

veyCriticalSection::veyCriticalSection()
{
    InitializeCriticalSection(&section);
}

veyCriticalSection::~veyCriticalSection()
{
    DeleteCriticalSection(&section);
}

void veyCriticalSection::Enter()
{
    EnterCriticalSection(&section);
}

void veyCriticalSection::Leave()
{
    LeaveCriticalSection(&section);
}

} // namespace VEY
