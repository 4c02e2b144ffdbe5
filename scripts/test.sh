#!/bin/sh
# Installs what is missing, builds, fuzzes each reader of untrusted bytes for a minute
# and runs every test inside a network namespace of its own, so no test can
# reach the real network.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DVEXARO_BUILD_TESTS=ON
scripts/fuzz.sh 60
status=0
unshare --net --mount -- scripts/in-test-netns.sh \
    ctest --test-dir build --output-on-failure --timeout 600 --parallel 4 "$@" || status=$?
# Started with sudo: give the build trees back to the caller, so that
# scripts/run.sh, which builds as the user, can go on using them.
if [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    chown -R "$SUDO_USER": build build-fuzz
fi
exit "$status"
