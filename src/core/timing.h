#pragma once

// The one seam through which tests shorten the long timers (10 s, 30 s, ...).
// The program never changes the scale, so it always runs on the shipped values.
namespace Timing {

// Returns the given duration in milliseconds under the current scale; never
// less than 1 ms for a positive duration.
int scaled(int milliseconds);

void setScale(double scale);
double scale();

} // namespace Timing
