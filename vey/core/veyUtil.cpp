/*
 * Small arithmetic helpers without state of their own; SeedRand and RandomRange share the C
 * runtime generator. The clamps and WrapAngle change their argument in place.
 */
#include "vey/core/veyUtil.h"

#include <cstdlib>
#include <cstring>

namespace VEY {

void SeedRand()
{
    DWORD x = GetTickCount() * 3u;
    // Scaling in double cannot overflow, and the result leaves room for the added 1, so the seed
    // is never 0.
    std::srand(1u + (unsigned)((double)x * 32767.0 / 32768.0));
}

int RandomRange(int lo, int hi)
{
    if (hi < lo)
        return lo;
    // In 64 bits, so that the widest range does not overflow.
    long long span = (long long)hi - lo + 1;
    // For -2..3 the span is 6: the remainder 0..5 shifts to -2..3.
    return (int)(std::rand() % span + lo);
}

float RadiansToDegrees(float radians)
{
    return radians * 57.29578f;
}

float DegreesToRadians(float degrees)
{
    return degrees * 0.017453292f;
}

DWORD FloatBits(float value)
{
    DWORD bits;
    // Copying the bytes avoids reading a float through a DWORD pointer, which is undefined.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

int ClampInt(int& value, int lo, int hi)
{
    int before = value;
    if (value < lo)
        value = lo;
    else if (value > hi)
        value = hi;
    return before;
}

unsigned ClampUInt(unsigned& value, unsigned lo, unsigned hi)
{
    unsigned before = value;
    if (value < lo)
        value = lo;
    else if (value > hi)
        value = hi;
    return before;
}

void ClampFloat(float& value, float lo, float hi)
{
    if (value < lo)
        value = lo;
    else if (value > hi)
        value = hi;
}

float Lerp(float a, float b, float t)
{
    // t is not clamped: from 2 to 4, t = 1.5 gives 5.
    return (b - a) * t + a;
}

int Sign(int32_t value)
{
    return ((uint32_t)value & 0x80000000u) ? -1 : 1;
}

void WrapAngle(float& angle)
{
    const float turn = 6.2831855f;
    if (angle < 0.0f)
        angle += turn;
    else if (angle > turn)
        angle -= turn;
}

bool IsNearZero(double value)
{
    return value > -1e-10 && value < 1e-10;
}

} // namespace VEY
