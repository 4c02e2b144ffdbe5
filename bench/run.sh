#!/bin/sh
# The benchmark in one command (from anywhere, e.g. `cd bench && ./run.sh`):
# builds, then measures the program beside a bare Qt Quick window in an
# isolated network namespace on a virtual display. Needs root, like the tests.
#   ./run.sh [startup runs, default 5] [idle seconds, default 60]
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DVEXARO_BUILD_BENCH=ON >/dev/null
exec unshare --net --mount -- scripts/in-test-netns.sh bench/measure.sh "$@"
