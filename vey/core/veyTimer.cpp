/*
 * Turns counter ticks into seconds for the frame loop. Update feeds the time since the previous
 * reading into the one-second window behind the rates, in real seconds, and into the capped
 * accumulator and the millisecond clock, in scaled seconds. The approach helpers use the step
 * given to SetStep, not the measured frame time, so they move nothing until a step is set.
 */
#include "vey/core/veyTimer.h"

namespace VEY {

namespace {

LONGLONG PerformanceCounter()
{
    LARGE_INTEGER now;
    if (!QueryPerformanceCounter(&now))
        return 0;
    return now.QuadPart;
}

} // namespace

veyTimer::veyTimer() : counter(PerformanceCounter)
{
    LARGE_INTEGER ticksPerSecond;
    ticksPerSecond.QuadPart = 0;
    available = QueryPerformanceFrequency(&ticksPerSecond) && ticksPerSecond.QuadPart > 0;
    frequency = ticksPerSecond.QuadPart;
    Start();
}

veyTimer::veyTimer(LONGLONG ticksPerSecond, std::function<LONGLONG()> source)
    : counter(std::move(source)), frequency(ticksPerSecond)
{
    available = frequency > 0 && counter;
    if (!counter)
        counter = [] { return LONGLONG(0); };
    Start();
}

void veyTimer::Start()
{
    // Without a counter time stands still rather than dividing by zero.
    secondsPerTick = available ? 1.0 / (double)frequency : 0.0;
    lastCounter = (double)ReadCounter();
    MeasureOverhead();
}

void veyTimer::Update()
{
    LONGLONG now = ReadCounter();
    double delta = (double)now - lastCounter;
    lastCounter = (double)now;

    // The sum is tested before this frame's time is added, so a window closes on the call after
    // the one that filled it.
    if (secondAccumulator >= 1.0) {
        fps = frameCount;
        frameCount = 0;
        updatesPerSecond = updateCount;
        updateCount = 0.0;
        secondAccumulator = 0.0;
    } else {
        ++frameCount;
    }

    double seconds = delta * secondsPerTick;
    secondAccumulator += seconds;
    double scaled = seconds * timeScale;
    accumulated += scaled;
    // A two-second stall leaves 0.25 s to catch up on, not 2.
    if (accumulated > kAccumulatedCap)
        accumulated = kAccumulatedCap;
    milliseconds += scaled * 1000.0;
    // The limit lies below 2^32, so the cast in GetMilliseconds stays in range.
    if (milliseconds > kMillisecondWrap)
        milliseconds = 1.0;
}

void veyTimer::ApproachZero(float& value, float rate) const
{
    if (value == 0.0f)
        return;
    float d = (float)(rate * step);
    if (value > 0.0f) {
        value -= d;
        if (value < 0.0f)
            value = 0.0f;
    } else {
        value += d;
        if (value > 0.0f)
            value = 0.0f;
    }
}

void veyTimer::Approach(float target, float& value, float rate) const
{
    if (value == target)
        return;
    float d = (float)(rate * step);
    if (value > target) {
        value -= d;
        if (value < target)
            value = target;
    } else {
        value += d;
        if (value > target)
            value = target;
    }
}

double veyTimer::GetSecondsSinceMark() const
{
    return (double)(ReadCounter() - mark - overhead) * secondsPerTick;
}

void veyTimer::MeasureOverhead()
{
    LONGLONG first = ReadCounter();
    ReadCounter();
    LONGLONG third = ReadCounter();
    // Three readings span two calls, so half the span is the cost of one.
    overhead = (third - first) / 2;
}

} // namespace VEY
