#!/bin/sh
# Builds the program into ./build. The tree is configured only when it has
# none yet, or when cmake options are given (e.g. -DVEXARO_BUILD_BENCH=ON,
# which then builds everything the tree holds); after that, Ninja runs cmake
# again by itself whenever a build file changes.
set -eu
cd "$(dirname "$0")/.."
if [ $# -gt 0 ] || [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
if [ $# -gt 0 ]; then
    cmake --build build
else
    # The program alone, even in a tree configured with the tests.
    cmake --build build --target vexaro-tools
fi
