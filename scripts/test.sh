#!/bin/sh
# Installs what is missing, builds the program and its tests into
# ./build-tests, fuzzes each reader of untrusted bytes for a minute and runs
# every test inside a network namespace of its own, so no test can reach the
# real network. Needs root (for the namespace and the packages): run it as root or
# with sudo. It leaves ./build, which scripts/run.sh builds as the user,
# alone.
set -eu
cd "$(dirname "$0")/.."

# Started as root for a checkout of another user (through sudo or su): give
# the trees back to the checkout's owner at the end, whatever the outcome, so
# that they stay theirs to build in and to remove.
owner=$(stat -c %u:%g .)
if [ "$(id -u)" -eq 0 ] && [ "${owner%%:*}" -ne 0 ]; then
    trap 'chown -R "$owner" build-tests build-fuzz 2>/dev/null || true' EXIT
fi

scripts/install-deps.sh
# The benchmarks are built too, so one that no longer builds fails here; they
# are run only by their own scripts in bench/.
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXARO_BUILD_TESTS=ON \
    -DVEXARO_BUILD_BENCH=ON
cmake --build build-tests
scripts/fuzz.sh 60
unshare --net --mount -- scripts/in-test-netns.sh \
    ctest --test-dir build-tests --output-on-failure --timeout 600 --parallel 4 "$@"
