#pragma once
// A value that runs back and forth between min and max at a speed per second: tail wags,
// bubble spin and stretch.

class Oscillator {
public:
    void Init(float newMin, float newMax, float newValue, float newSpeed, bool newRising);
    // min >= max collapses the range onto max.
    void SetRange(float newMin, float newMax);
    void Set(float v);
    void SetSpeed(float v);
    float Get() const { return value; }
    // One step may carry the value past an end; the next puts it on the end and turns.
    void Update(double step);

    float value = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
    float speed = 0.0f;
    bool rising = false;
};

// Tail wag speed from the swimming speed: small fish wag faster.
void UpdateTailWag(Oscillator& wag, float velocityX, double step, float size);
