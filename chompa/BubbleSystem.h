#pragma once
// The bubble particles: they spread, rise faster and faster up to a top speed, jitter
// sideways, spin and stretch, and vanish at the water surface. The scene draws each bubble
// with its own quad at the world matrix given here.
#include "chompa/GameClock.h"
#include "chompa/GameRandom.h"
#include "chompa/Oscillator.h"
#include "platform/d3dx/d3dx9math.h"
#include "vey/core/veyList.h"

#include <functional>

struct Bubble {
    D3DXVECTOR3 position;
    D3DXVECTOR3 velocity;
    float size = 0.0f;
    // Falls from size to 0; the drawn scale is size - shrink, so a bubble grows from nothing.
    float shrink = 0.0f;
    Oscillator spin;
    Oscillator stretchX;
    Oscillator stretchY;
};

class BubbleSystem {
public:
    static constexpr float kSurfaceHeight = 20.0f;

    explicit BubbleSystem(GameRandom& random);

    void Add(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity);
    // count bubbles, each position and velocity drawn per axis between the two corners.
    void Burst(const D3DXVECTOR3& positionA, const D3DXVECTOR3& positionB, const D3DXVECTOR3& velocityC,
               const D3DXVECTOR3& velocityD, int count);
    void Update(const GameClock& clock);
    void Clear() { bubbles.Clear(); }

    static D3DXMATRIX WorldOf(const Bubble& bubble);
    // Calls draw with each bubble's world matrix in creation order; the number drawn.
    unsigned ForEachWorld(const std::function<void(const D3DXMATRIX&)>& draw) const;

    const VEY::veyList<Bubble>& GetBubbles() const { return bubbles; }

    float maxRiseSpeed = 6.0f;
    float riseAcceleration = 3.5f;

private:
    GameRandom& random;
    VEY::veyList<Bubble> bubbles;
};
