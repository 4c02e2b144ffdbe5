#pragma once

#include <QObject>

// The one seam through which tests shorten the long timers (10 s, 30 s, ...).
// The program never changes the scale, so it always runs on the shipped values.
namespace Timing {

// Returns the given duration in milliseconds under the current scale; never
// less than 1 ms for a positive duration.
int scaled(int milliseconds);

void setScale(double scale);
double scale();

// The monotonic clock, in milliseconds, that the window's gate carries the
// input events' own time stamps on with between events. Tests hold it still,
// so that only the time stamps of the events they send make time pass, and
// move it on themselves where they mean time to pass without an event.
qint64 clock();
void holdClock(bool held);
void advanceClock(int milliseconds);

} // namespace Timing

// The seam as the pages see it: the singleton "Timing", whose scaled() gives a
// page timer's interval under the scale the tests set.
class QmlTiming : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The interval a timer of `milliseconds` runs for; read when the timer's
    // binding is made, so a test sets the scale before it creates the page.
    Q_INVOKABLE int scaled(int milliseconds) const { return Timing::scaled(milliseconds); }
};
