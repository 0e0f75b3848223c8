#pragma once
// What the scene's 2D layer shows in a frame, decided from the world alone, so that the
// rules of the HUD hold without a device: the scene draws what the plan says.
#include "chompa/GameWorld.h"

struct HudPlan {
    // The running combo beside the player, fading during the second after each catch.
    bool comboCounter = false;
    DWORD comboValue = 0;
    float comboAlpha = 0.0f;
    // On the menu: the widgets and the credits ticker; in a round: words, text and bars.
    bool menuWidgets = false;
    bool ticker = false;
    bool roundHud = false;
    // The frenzy bar's fill; in frenzy it shows the time left.
    bool inFrenzy = false;
    float frenzyFill = 0.0f;
    // The special bar, full at the ready charge, and its "ZBD Charged!" line.
    float specialFill = 0.0f;
    bool specialCharged = false;
    // The jelly bonus's time left, for players past the beginner's score.
    bool jellyBar = false;
    float jellyFill = 0.0f;
    // Markers on the fish: for beginners in a running round, and while the jelly bonus runs.
    bool fishMarkers = false;
    bool pausedText = false;
};

HudPlan PlanHud(const GameWorld& world, DWORD now);

// The ticker's x after a frame in which its line ended at `right` (virtual units): once the
// whole line has passed the left edge it starts again beyond the right one.
float NextTickerX(float tickerX, float right);
