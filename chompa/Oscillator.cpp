/*
 * Runs a value back and forth between two bounds. The direction is kept in a flag of its own, so
 * the speed is stored without a sign.
 */
#include "chompa/Oscillator.h"

#include <cmath>

void Oscillator::Init(float newMin, float newMax, float newValue, float newSpeed, bool newRising)
{
    value = newValue;
    rising = newRising;
    // SetRange clamps the value just stored and may flip the direction, so both are set before it.
    SetRange(newMin, newMax);
    speed = std::fabs(newSpeed);
}

void Oscillator::SetRange(float newMin, float newMax)
{
    min = newMin;
    max = newMax;
    if (min >= max)
        min = max;
    Set(value);
}

void Oscillator::Set(float v)
{
    if (v >= max) {
        value = max;
        rising = false;
    } else if (v <= min) {
        value = min;
        rising = true;
    } else {
        value = v;
    }
}

void Oscillator::SetSpeed(float v)
{
    speed = std::fabs(v);
}

void Oscillator::Update(double step)
{
    if (rising) {
        // From 0.9 with max 1, speed 2 and step 0.1 the value becomes 1.1; the next call only sets
        // it to 1 and turns.
        if (value < max) {
            value += (float)(speed * step);
        } else {
            value = max;
            rising = false;
        }
    } else {
        if (value > min) {
            value -= (float)(speed * step);
        } else {
            value = min;
            rising = true;
        }
    }
}

void UpdateTailWag(Oscillator& wag, float velocityX, double step, float size)
{
    wag.SetSpeed(std::fabs(velocityX) * (size <= 0.01f ? 0.3f : 0.05f));
    wag.Update(step);
}
