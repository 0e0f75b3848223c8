#pragma once
// The engine's free helpers: random ranges and small arithmetic here, the families
// of time, text, files and shell in their own headers.
#include "platform/win32/windows.h"
#include "vey/core/veyFiles.h"
#include "vey/core/veyShell.h"
#include "vey/core/veyText.h"
#include "vey/core/veyTime.h"

namespace VEY {

// Seeds the C runtime generator from the tick count.
void SeedRand();
// A value of lo..hi (both included) from the C runtime generator; lo when hi < lo.
int RandomRange(int lo, int hi);

float RadiansToDegrees(float radians);
float DegreesToRadians(float degrees);
// The bit pattern of a float, for render states that take floats as 32-bit values.
DWORD FloatBits(float value);

// Clamp to lo..hi; the value before clamping is returned.
int ClampInt(int& value, int lo, int hi);
unsigned ClampUInt(unsigned& value, unsigned lo, unsigned hi);
void ClampFloat(float& value, float lo, float hi);

float Lerp(float a, float b, float t);
// 1 when the top bit is clear, -1 when it is set.
int Sign(int32_t value);
// Brings an angle back into 0..2 pi by one turn at most; 2 pi itself stays.
void WrapAngle(float& angle);
bool IsNearZero(double value);

} // namespace VEY
