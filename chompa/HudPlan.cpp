/*
 * Decides a frame's HUD from the world and the time alone, without drawing or changing anything;
 * each bar's fill is scaled so that 1 is full.
 */
#include "chompa/HudPlan.h"

#include "chompa/CreditsTicker.h"
#include "chompa/GameScoring.h"

#include <algorithm>

HudPlan PlanHud(const GameWorld& world, DWORD now)
{
    HudPlan plan;
    plan.comboCounter = world.comboCount >= 8;
    plan.comboValue = world.comboCount;
    // 255 at the catch, 127.5 after 500 ms, 0 after 1000 ms and negative beyond that.
    plan.comboAlpha = (1.0f - (float)(now - world.lastCatchTime) * 0.001f) * 255.0f;

    plan.menuWidgets = world.gameOver && !world.creditsShown;
    plan.ticker = plan.menuWidgets;
    plan.roundHud = !world.gameOver;
    plan.inFrenzy = world.InFrenzy();
    plan.frenzyFill = plan.inFrenzy ? (float)(world.frenzyEnd - now) / 6000.0f : world.frenzyMeter * 0.2f;
    DWORD charge = std::min(world.specialCharge, kSpecialChargeReady);
    plan.specialFill = charge * 0.04f;
    plan.specialCharged = plan.roundHud && charge == kSpecialChargeReady;

    bool bonus = world.jellyBonusEnd != 0 && world.jellyBonusEnd > now;
    plan.jellyBar = bonus && !world.gameOver && world.score > kBeginnerScore;
    // Computed only while jellyBar holds, since that implies an end after now; the unsigned
    // difference would otherwise wrap to a huge value.
    plan.jellyFill = plan.jellyBar ? (float)(world.jellyBonusEnd - now) / 30000.0f : 0.0f;
    plan.fishMarkers = bonus || (world.score < kBeginnerScore && !world.paused && !world.gameOver);
    plan.pausedText = world.paused && !world.gameOver;
    return plan;
}

float NextTickerX(float tickerX, float right)
{
    return right < 0.0f ? kTickerStartX : tickerX;
}
