/*
 * Drives a flash through two phases of equal length from the caller's clock; an end of 0 means
 * idle.
 */
#include "chompa/Overlay.h"

Overlay::Overlay(DWORD phaseDuration) : duration(phaseDuration ? phaseDuration : 500)
{
}

void Overlay::Start(DWORD now)
{
    phase = ZoomIn;
    end = now + duration;
}

Overlay::Frame Overlay::Advance(DWORD now)
{
    Frame frame;
    if (end == 0)
        return frame;
    if (now < end) {
        // With a duration of 200 and 50 ms left, t is 0.75: alpha is 150 while zooming, 50 while
        // fading.
        float t = 1.0f - (float)(end - now) / (float)duration;
        frame.draw = true;
        frame.zooming = phase == ZoomIn;
        frame.alpha = frame.zooming ? 200.0f * t : 200.0f * (1.0f - t);
        frame.zoom = frame.zooming ? t : 1.0f;
        return frame;
    }
    if (phase == ZoomIn) {
        phase = FadeOut;
        end = now + duration;
    } else {
        phase = Idle;
        end = 0;
    }
    return frame;
}
