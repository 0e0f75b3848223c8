#pragma once
// Our stand-in for the Direct3D 9 header: the device interface the engine draws through.
#include "platform/d3d9/d3d9types.h"
