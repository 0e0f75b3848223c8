/*
 * Shifts a point by its velocity per call; the float overloads ignore their argument, so elapsed
 * time plays no part.
 */
#include "chompa/Drift2D.h"

void Drift2D::Step()
{
    x += velocityX;
    y += velocityY;
}

void Drift2D::Step(float)
{
    Step();
}

void Drift2D::StepBack()
{
    x -= velocityX;
    y -= velocityY;
}

void Drift2D::StepBack(float)
{
    StepBack();
}

void Drift2D::Move(float dx, float dy)
{
    x += dx;
    y += dy;
}

void Drift2D::SetPosition(float newX, float newY)
{
    x = newX;
    y = newY;
}
