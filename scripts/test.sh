#!/bin/sh
# Installs what is missing, builds, fuzzes the datagram reader for a minute
# and runs every test inside a network namespace of its own, so no test can
# reach the real network.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DVEXARO_BUILD_TESTS=ON
scripts/fuzz.sh 60
exec unshare --net --mount -- scripts/in-test-netns.sh \
    ctest --test-dir build --output-on-failure --timeout 600 --parallel 4 "$@"
