#include "timing.h"

#include <QElapsedTimer>

#include <atomic>
#include <cmath>

namespace {
// Read by the threads that make device requests too (the pages' requests,
// the gallery's pictures).
std::atomic<double> g_scale {1.0};

// The clock is read on the GUI thread only.
struct Clock
{
    Clock() { running.start(); }
    QElapsedTimer running;
    bool held = false;
    qint64 heldAt = 0;
    qint64 advanced = 0;
};

Clock &theClock()
{
    static Clock clock;
    return clock;
}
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

qint64 clock()
{
    const Clock &c = theClock();
    return (c.held ? c.heldAt : c.running.elapsed()) + c.advanced;
}

void holdClock(bool held)
{
    Clock &c = theClock();
    if (held == c.held)
        return;
    if (held)
        c.heldAt = c.running.elapsed();
    else
        c.advanced -= c.running.elapsed() - c.heldAt;
    c.held = held;
}

void advanceClock(int milliseconds)
{
    if (milliseconds > 0)
        theClock().advanced += milliseconds;
}

} // namespace Timing
