#pragma once
// The engine's clock: frame step, fixed-update accumulator, per-second counts and a
// millisecond clock, all from the high-resolution counter.
#include "platform/win32/windows.h"

#include <functional>

namespace VEY {

class veyTimer {
public:
    static constexpr double kAccumulatedCap = 0.25;
    static constexpr double kMillisecondWrap = 4.2e9;

    // Reads the performance counter.
    veyTimer();
    // Reads `counter` instead, which ticks `frequency` times a second (0 or less: no counter).
    veyTimer(LONGLONG frequency, std::function<LONGLONG()> counter);

    // Once per drawn frame, after Present.
    void Update();

    double GetFPS() const { return fps; }
    double GetUpdatesPerSecond() const { return updatesPerSecond; }
    double GetStep() const { return step; }
    void SetStep(double seconds) { step = seconds; }
    double GetAccumulated() const { return accumulated; }
    void ResetAccumulated() { accumulated = 0.0; }
    void AddUpdateCount(double count) { updateCount += count; }

    double Scale(float perSecond) const { return perSecond * step; }

    // Any vector with x, y and z.
    template <class Vector>
    void AddScaled(Vector& position, const Vector& velocity) const
    {
        position.x += (float)(velocity.x * step);
        position.y += (float)(velocity.y * step);
        position.z += (float)(velocity.z * step);
    }

    void ApproachZero(float& value, float rate) const;
    void Approach(float target, float& value, float rate) const;

    void SetTimeScale(float scale) { timeScale = scale; }
    float GetTimeScale() const { return timeScale; }
    LONGLONG GetFrequency() const { return frequency; }
    bool IsAvailable() const { return available; }
    DWORD GetMilliseconds() const { return (DWORD)milliseconds; }

    void Mark() { mark = ReadCounter(); }
    double GetSecondsSinceMark() const;
    void MeasureOverhead();

private:
    LONGLONG ReadCounter() const { return counter(); }
    void Start();

    std::function<LONGLONG()> counter;
    LONGLONG frequency = 0;
    double secondsPerTick = 0.0;
    double lastCounter = 0.0;
    double secondAccumulator = 0.25;
    DWORD frameCount = 0;
    double fps = 0.0;
    double updateCount = 0.0;
    double updatesPerSecond = 0.0;
    float timeScale = 1.0f;
    double accumulated = 0.0;
    double milliseconds = 1.0;
    double step = 0.0;
    bool available = false;
    LONGLONG overhead = 0;
    LONGLONG mark = 0;
};

} // namespace VEY
