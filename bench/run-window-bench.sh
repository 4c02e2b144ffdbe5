#!/bin/sh
# The window benchmark in one command (from anywhere, for example
# `cd bench && ./run-window-bench.sh`): builds, then measures the program
# beside the plainest Qt Quick window (a Window with one Text) in an isolated
# network namespace on a virtual display. Needs root, like the tests (and for
# the cold starts, which drop the page cache).
#   ./run-window-bench.sh [rounds, default 5] [idle seconds, default 30]
# VEXARO_BENCH_BASE: a checkout of an earlier state (a throwaway clone), run
# in the same rounds beside this one (see window-builds.sh).
# VEXARO_BENCH_DISPLAY picks the virtual display number (default 97).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
bench/window-builds.sh bench_window fakedevice-server
exec unshare --net --mount -- scripts/in-test-netns.sh bench/window-bench-measure.sh "$@"
