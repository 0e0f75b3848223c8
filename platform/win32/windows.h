#pragma once
// Our stand-in for the Windows headers: what the engine and the tools call of them.
#include "platform/win32/winTypes.h"
#include "platform/win32/winError.h"
#include "platform/win32/winFiles.h"
#include "platform/win32/winMessageBox.h"
#include "platform/win32/winShell.h"
#include "platform/win32/winSync.h"
#include "platform/win32/winThread.h"
#include "platform/win32/winTime.h"
#include "platform/window/window.h"
