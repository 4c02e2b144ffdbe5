#!/bin/sh
# Builds the given benchmark targets into build-bench of this checkout; every
# run-*.sh builds through here, so all of them configure build-bench the same
# way and none undoes another's build. When VEXARO_BENCH_BASE names another
# checkout, an earlier state of the program to compare with (use a throwaway
# clone: its bench/ is overwritten), this checkout's bench/ is copied into it
# and the same targets are built there, so both builds carry the same probes.
# A benchmark whose earlier state is something else (a build tree) clears
# VEXARO_BENCH_BASE for this script.
#   bench/window-builds.sh target...
# Each build's output goes to build-bench/bench-build.log; a build that fails
# shows its error and where the whole log is.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"

# Runs one step of a build with its output in the log; on failure prints the
# step, its error (from ninja's first failed command on, else the log's last
# lines) and the log's path, and stops.
step() { # log command...
    log=$1
    shift
    "$@" >>"$log" 2>&1 && return 0
    {
        echo "bench: this build step failed: $*"
        if grep -q '^FAILED: ' "$log"; then
            sed -n '/^FAILED: /,$p' "$log" | head -n 80
        else
            tail -n 40 "$log"
        fi
        echo "bench: the whole output is in $log"
    } >&2
    exit 1
}

build_in() { # checkout target...
    checkout=$1
    shift
    mkdir -p "$checkout/build-bench"
    log="$checkout/build-bench/bench-build.log"
    : >"$log"
    echo "building $* in $checkout/build-bench (output in $log)"
    # The benchmarks link the tests' fake device and test bed.
    # shellcheck disable=SC2086 # $launcher is one word or none
    step "$log" cmake -S "$checkout" -B "$checkout/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVEXARO_BUILD_BENCH=ON -DVEXARO_BUILD_TESTS=ON $launcher
    step "$log" cmake --build "$checkout/build-bench" --target "$@"
}

build_in "$here" "$@"
if [ -n "${VEXARO_BENCH_BASE:-}" ]; then
    base=$(cd "$VEXARO_BENCH_BASE" && pwd)
    [ "$base" != "$here" ] || { echo "VEXARO_BENCH_BASE is this checkout" >&2; exit 1; }
    cp -R "$here/bench/." "$base/bench/"
    build_in "$base" "$@"
fi
