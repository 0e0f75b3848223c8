#pragma once
// Our stand-in for the D3DX utility library: everything the engine includes of it.
#include "platform/d3dx/d3dx9math.h"
#include "platform/d3dx/d3dx9shader.h"
#include "platform/d3dx/d3dx9tex.h"
#include "platform/d3dx/d3dx9core.h"
#include "platform/d3dx/d3dx9rts.h"
#include "platform/d3dx/d3dx9effect.h"
#include "platform/d3dx/d3dx9mesh.h"
#include "platform/d3dx/d3dx9anim.h"
