/*
 * Calls the frame function and reads a steady clock after each call, then divides by the time
 * really elapsed, so an overlong last frame is counted in full.
 */
#include "tests/support/veyBenchTiming.h"

#include <chrono>

namespace VEY {
namespace Test {

double FramesPerSecond(double seconds, const std::function<void()>& frame)
{
    typedef std::chrono::steady_clock Clock;
    int frames = 0;
    auto start = Clock::now();
    double elapsed = 0.0;
    while (elapsed < seconds) {
        frame();
        ++frames;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return frames / elapsed;
}

} // namespace Test
} // namespace VEY
