#!/bin/sh
# The window's cost of a device's longest answers (addresses, a delta update's
# change log, the rollback versions, every list and object of each page
# reading's answer, and every list, object and text of each device manager
# request's answer), each nearly 4 MiB, and of the largest image list, in a
# network namespace of its own; prints bench_longanswers' figures, one run
# each, then for each device manager request the longest stall and the
# largest memory growth of its answers over all runs.
#
#   bench/run-longanswers-bench.sh [runs, default 3]
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build="${VEXARO_BENCH_BUILD:-$root/build-bench}"
runs=${1:-3}

if [ "${VEXARO_BENCH_INSIDE:-}" != 1 ]; then
    if [ -z "${VEXARO_BENCH_BUILD:-}" ]; then
        scripts/install-deps.sh
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DVEXARO_BUILD_BENCH=ON -DVEXARO_BUILD_TESTS=ON >/dev/null
        cmake --build "$build" --target bench_longanswers >/dev/null
    fi
    VEXARO_BENCH_INSIDE=1 VEXARO_BENCH_BUILD="$build" \
        exec unshare --net --mount -- scripts/in-test-netns.sh "$0" "$runs"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A home of its own, so no run reads or writes the user's settings.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
r=0
while [ $r -lt "$runs" ]; do
    r=$((r + 1))
    echo "run $r"
    for phase in addresses changelog rollback $("$build/bench/bench_longanswers" page-phases) \
        $("$build/bench/bench_longanswers" manager-phases); do
        "$build/bench/bench_longanswers" "$phase" 2>/dev/null
    done
done | tee "$work/figures"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "device manager requests, the most of their answers (target: stall under 100 ms, growth under 50 MB):"
awk '$1 ~ /^manager\./ {
        split($1, key, "/")
        figure = key[2]
        sub(/^[0-9]+-/, "", figure)
        if (figure == "stall-ms" && $2 + 0 > stall[key[1]] + 0) stall[key[1]] = $2
        if (figure == "peak-kib" && $2 + 0 > peak[key[1]] + 0) peak[key[1]] = $2
        seen[key[1]] = 1
    }
    END { for (name in seen) printf "%s stall-ms %s peak-kib %s\n", name, stall[name], peak[name] }' \
    "$work/figures" | sort
