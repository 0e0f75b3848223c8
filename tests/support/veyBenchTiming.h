#pragma once
// Timing for the benchmark programs.
#include <functional>

namespace VEY {
namespace Test {

// Frames per second of `frame`, run again and again until `seconds` have passed.
double FramesPerSecond(double seconds, const std::function<void()>& frame);

} // namespace Test
} // namespace VEY
