#!/bin/sh
# The window benchmark in one command (from anywhere, for example
# `cd bench && ./run-window-bench.sh`): builds, then measures the program
# beside an empty Qt Quick Window and an empty ApplicationWindow in an
# isolated network namespace on a virtual display. Needs root, like the tests
# (and for the cold start, which drops the page cache).
#   ./run-window-bench.sh [startup runs, default 9] [idle seconds, default 60]
# VEXARO_BENCH_DISPLAY picks the virtual display number (default 97),
# VEXARO_BENCH_PROBE another build of the probe (default build/bench/bench_window).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DVEXARO_BUILD_BENCH=ON -DVEXARO_BUILD_TESTS=ON >/dev/null
exec unshare --net --mount -- scripts/in-test-netns.sh bench/window-bench-measure.sh "$@"
