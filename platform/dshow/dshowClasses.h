#pragma once
// Layer-internal: the DirectShow classes CoCreateInstance hands out.
#include "platform/com/com.h"

// REGDB_E_CLASSNOTREG for a class that is not one of DirectShow's.
HRESULT DirectShowCreateObject(REFCLSID clsid, REFIID riid, void** object);
