#pragma once

#include <cstdlib>

// A property every input must keep: a crash libFuzzer reports with the input.
inline void check(bool condition)
{
    if (!condition)
        std::abort();
}
