#!/bin/sh
# Builds the given targets of the benchmarks that run the program with its
# window (the window and discovery benchmarks) into build-bench of this
# checkout. When VEXARO_BENCH_BASE names another checkout, an earlier state of
# the program to compare with (use a throwaway clone: its bench/ is
# overwritten), this checkout's bench/ is copied into it and the same targets
# are built there, so both builds carry the same probes.
#   bench/window-builds.sh target...
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"

build_in() { # checkout target...
    checkout=$1
    shift
    # shellcheck disable=SC2086 # $launcher is one word or none
    cmake -S "$checkout" -B "$checkout/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVEXARO_BUILD_BENCH=ON -DVEXARO_BUILD_TESTS=ON $launcher >/dev/null
    cmake --build "$checkout/build-bench" --target "$@" >/dev/null
}

build_in "$here" "$@"
if [ -n "${VEXARO_BENCH_BASE:-}" ]; then
    base=$(cd "$VEXARO_BENCH_BASE" && pwd)
    [ "$base" != "$here" ] || { echo "VEXARO_BENCH_BASE is this checkout" >&2; exit 1; }
    cp -R "$here/bench/." "$base/bench/"
    build_in "$base" "$@"
fi
