#pragma once
// Layer-internal: the DirectMusic classes CoCreateInstance hands out.
#include "platform/com/com.h"

// REGDB_E_CLASSNOTREG for a class that is not one of DirectMusic's.
HRESULT DirectMusicCreateObject(REFCLSID clsid, REFIID riid, void** object);
