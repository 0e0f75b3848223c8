#pragma once
// Our stand-in for the Windows headers: what the engine and the tools call of them.
#include "platform/win32/winTypes.h"
#include "platform/win32/winFiles.h"
