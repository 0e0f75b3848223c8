#pragma once
// A point drifting in the plane by a fixed velocity per call.

class Drift2D {
public:
    void Step();
    void Step(float ignored);
    void StepBack();
    void StepBack(float ignored);
    void Move(float dx, float dy);
    void SetPosition(float newX, float newY);

    float velocityX = 0.0f;
    float velocityY = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
};
