/*
 * Keeps a list of bubbles that rise to the water surface and vanish there. Add rolls a bubble's
 * random traits, Burst feeds it random points from a box, and Update moves the whole list by one
 * clock step and drops the bubbles that have arrived. ForEachWorld then turns the state into one
 * matrix per bubble without changing it. The draws share one GameRandom, so their order decides
 * what a seeded run shows.
 */
#include "chompa/BubbleSystem.h"

BubbleSystem::BubbleSystem(GameRandom& random) : random(random)
{
}

void BubbleSystem::Add(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity)
{
    Bubble bubble;
    bubble.position = position;
    bubble.velocity = velocity;
    bubble.size = random.RandomFloat(0.5f, 1.0f);
    bubble.shrink = bubble.size;
    float spinStart = random.RandomFloat(0.0f, 20.0f * D3DX_PI);
    float spinSpeed = random.RandomFloat(5.0f, 8.0f);
    bubble.spin.Init(0.0f, 20.0f * D3DX_PI, spinStart, spinSpeed, random.RandomBool());
    float stretchStart = random.RandomFloat(0.9f, 1.1f);
    float stretchSpeed = random.RandomFloat(1.0f, 10.0f);
    bubble.stretchX.Init(0.5f, 1.5f, stretchStart, stretchSpeed, random.RandomBool());
    stretchStart = random.RandomFloat(0.9f, 1.1f);
    stretchSpeed = random.RandomFloat(1.0f, 10.0f);
    bubble.stretchY.Init(0.5f, 1.5f, stretchStart, stretchSpeed, random.RandomBool());
    bubbles.PushBack(bubble);
}

void BubbleSystem::Burst(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, const D3DXVECTOR3& d,
                         int count)
{
    for (int i = 0; i < count; ++i) {
        D3DXVECTOR3 position;
        position.x = random.RandomFloat(a.x, b.x);
        position.y = random.RandomFloat(a.y, b.y);
        position.z = random.RandomFloat(a.z, b.z);
        D3DXVECTOR3 velocity;
        velocity.x = random.RandomFloat(c.x, d.x);
        velocity.y = random.RandomFloat(c.y, d.y);
        velocity.z = random.RandomFloat(c.z, d.z);
        Add(position, velocity);
    }
}

void BubbleSystem::Update(const GameClock& clock)
{
    for (auto* node = bubbles.GetHead(); node;) {
        Bubble& bubble = node->value;
        bubble.stretchX.Update(clock.step);
        bubble.stretchY.Update(clock.step);
        // At 3.5 per second and a step of 0.02 the rise gains 0.07, until the cap below holds it
        // at maxRiseSpeed.
        bubble.velocity.y += (float)clock.Scale(riseAcceleration);
        if (bubble.velocity.y > maxRiseSpeed)
            bubble.velocity.y = maxRiseSpeed;
        clock.ApproachZero(bubble.velocity.x, 30.0f);
        clock.ApproachZero(bubble.velocity.z, 30.0f);
        // The sideways jitter goes into this step's drift and not into the stored velocity, so it
        // never builds up.
        D3DXVECTOR3 drift(bubble.velocity.x + random.RandomFloat(-2.0f, 2.0f), bubble.velocity.y, bubble.velocity.z);
        clock.AddScaled(bubble.position, drift);
        bubble.spin.Update(clock.step);
        // At 9 per second a bubble of size 0.9 is fully grown after 0.1 seconds.
        clock.ApproachZero(bubble.shrink, 9.0f);
        // The loop has no step of its own, so it relies on Remove to move node on to the next
        // element.
        if (bubble.position.y >= kSurfaceHeight)
            bubbles.Remove(node);
        else
            node = node->next;
    }
}

D3DXMATRIX BubbleSystem::WorldOf(const Bubble& bubble)
{
    float s = bubble.size - bubble.shrink;
    D3DXMATRIX scale, stretch, spin, place, world;
    D3DXMatrixScaling(&scale, s, s, 1.0f);
    D3DXMatrixScaling(&stretch, bubble.stretchX.Get(), bubble.stretchY.Get(), 1.0f);
    D3DXMatrixRotationZ(&spin, bubble.spin.Get());
    D3DXMatrixTranslation(&place, bubble.position.x, bubble.position.y, bubble.position.z);
    // D3DX applies the leftmost matrix first. With place earlier in the product, the bubble would
    // spin around the world's origin.
    world = scale * stretch * spin * place;
    return world;
}

unsigned BubbleSystem::ForEachWorld(const std::function<void(const D3DXMATRIX&)>& draw) const
{
    unsigned drawn = 0;
    for (auto* node = bubbles.GetHead(); node; node = node->next) {
        draw(WorldOf(node->value));
        ++drawn;
    }
    return drawn;
}
