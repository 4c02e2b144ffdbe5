#include "timing.h"

#include <atomic>
#include <cmath>

namespace {
// Read by the threads that make device requests too (the pages' requests,
// the gallery's pictures).
std::atomic<double> g_scale {1.0};
} // namespace

namespace Timing {

int scaled(int milliseconds)
{
    const double scale = g_scale;
    if (scale == 1.0 || milliseconds <= 0)
        return milliseconds;
    const int result = static_cast<int>(std::lround(milliseconds * scale));
    return result < 1 ? 1 : result;
}

void setScale(double newScale)
{
    g_scale = newScale > 0 ? newScale : 1.0;
}

double scale()
{
    return g_scale;
}

} // namespace Timing
