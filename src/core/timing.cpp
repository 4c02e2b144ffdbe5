#include "timing.h"

#include <cmath>

namespace {
double g_scale = 1.0;
}

namespace Timing {

int scaled(int milliseconds)
{
    if (g_scale == 1.0 || milliseconds <= 0)
        return milliseconds;
    const int result = static_cast<int>(std::lround(milliseconds * g_scale));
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
