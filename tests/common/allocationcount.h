#pragma once

// The heap a stretch of a test uses, counted by malloc and its kin, which
// this file takes over for the whole test process: the most in use at once
// (above what was in use at the start), all that was asked for, and how
// many times. For tests that bound what a reading costs in memory, and by
// the bytes it asks for, how its work grows: a figure of the program's own,
// not of the machine's speed or load.
//
// Not counted under a sanitizer, whose own allocator is in the way:
// countingAllocations() is false there.

#include <QtGlobal>

struct Allocations
{
    qint64 peak = 0;
    qint64 total = 0;
    qint64 count = 0;
};

bool countingAllocations();
// Counts from now on, afresh; one stretch at a time, on any threads.
void startCountingAllocations();
Allocations stopCountingAllocations();
