#!/bin/sh
# The window benchmark in one command (from anywhere, for example
# `cd bench && ./run-window-bench.sh`): builds, then measures the program
# beside a bare Qt Quick window in an isolated network namespace on a virtual
# display. Needs root, like the tests.
#   ./run-window-bench.sh [startup runs, default 5] [idle seconds, default 60]
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DVEXARO_BUILD_BENCH=ON >/dev/null
exec unshare --net --mount -- scripts/in-test-netns.sh bench/window-bench-measure.sh "$@"
