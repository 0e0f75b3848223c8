#pragma once
// What the DirectPlay 8 and DirectPlay Voice declarations share beyond the COM basics.
#include "platform/com/com.h"

typedef void* PVOID;
typedef BYTE* PBYTE;
