#pragma once
// The timing of a screen flash: a first phase that zooms in from nothing while fading in to
// alpha 200, then a second that fades out at full size. The scene owns the quad and its
// texture and draws what Advance says.
#include "platform/win32/winTypes.h"

class Overlay {
public:
    enum Phase : DWORD { Idle = 0, ZoomIn = 1, FadeOut = 2 };

    struct Frame {
        bool draw = false;
        float alpha = 0.0f; // 0..200
        // In the zoom phase the quad is scaled by zoom (x and y) before its placement;
        // in the fade phase it is drawn at full size.
        bool zooming = false;
        float zoom = 1.0f;
    };

    // 0 means 500 ms.
    explicit Overlay(DWORD phaseDuration = 0);

    // A start during a flash begins it again.
    void Start(DWORD now);
    // What this frame draws; once a phase is over the next begins (or the flash ends) and
    // nothing is drawn in that frame.
    Frame Advance(DWORD now);

    DWORD GetEnd() const { return end; }
    DWORD GetDuration() const { return duration; }
    Phase GetPhase() const { return phase; }

private:
    DWORD end = 0;
    DWORD duration;
    Phase phase = Idle;
};
