#!/bin/sh
# Runs one test in network and mount namespaces of its own, with a home
# folder of its own. No test can then reach the real network, even when
# ctest is started by hand, and tests that serve fake devices on the same
# fixed loopback ports, or keep settings, can run side by side.
set -eu
home=$(mktemp -d "${TMPDIR:-/tmp}/vexaro-test-home.XXXXXX")
mkdir -m 700 "$home/.run"
status=0
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/.run" \
    unshare --net --mount -- "$(dirname "$0")/in-test-netns.sh" "$@" || status=$?
rm -rf "$home"
exit "$status"
