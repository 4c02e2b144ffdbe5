#!/bin/sh
# The device client's cost on the GUI thread, in a network namespace of its
# own: sending a /24 scan's 1,016 requests to a link where no host answers
# (bench_scanburst), and reading an answer whose head holds 9,969 fields
# beside an ordinary one (bench_headfields). With VEXARO_BENCH_BASE naming
# the build tree of an earlier revision that has the same two benchmarks,
# each round runs both builds, the order alternating, and the script prints
# the paired figures and their medians, with the machine's load.
#
#   bench/run-client-bench.sh [rounds, default 5]
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build="${VEXARO_BENCH_BUILD:-$root/build-bench}"
base="${VEXARO_BENCH_BASE:-}"
rounds=${1:-5}

if [ "${VEXARO_BENCH_INSIDE:-}" != 1 ]; then
    if [ -z "${VEXARO_BENCH_BUILD:-}" ]; then
        scripts/install-deps.sh
        VEXARO_BENCH_BASE='' bench/window-builds.sh bench_scanburst bench_headfields
    fi
    VEXARO_BENCH_INSIDE=1 exec unshare --net --mount -- \
        scripts/in-test-netns.sh bench/run-client-bench.sh "$rounds"
fi

# A /24 whose hosts never answer: the far end of the pair has no address.
ip link add vxt0 type veth peer name vxt1
ip addr add 10.88.0.1/24 dev vxt0
ip link set vxt0 up
ip link set vxt1 up
export QT_QPA_PLATFORM=offscreen

value() { printf '%s\n' "$2" | sed -n "s/^$1 //p"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

builds="this"
[ -n "$base" ] && builds="this base"
dir() { [ "$1" = this ] && echo "$build" || echo "$base"; }

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-6s %-5s %10s %10s %10s %8s %10s %12s %6s\n" round build send-ms settle-ms stop-ms \
    allocs plain-ms crowded-ms load
r=0
while [ $r -lt "$rounds" ]; do
    r=$((r + 1))
    order=$builds
    [ $((r % 2)) -eq 0 ] && [ -n "$base" ] && order="base this"
    for b in $order; do
        scan=$("$(dir "$b")/bench/bench_scanburst" 4)
        head=$("$(dir "$b")/bench/bench_headfields" 9)
        for k in send-ms settle-ms stop-ms allocations-per-request; do
            value "$k" "$scan" >>"$results/$b-$k"
        done
        for k in plain-ms crowded-ms; do value "$k" "$head" >>"$results/$b-$k"; done
        printf "%-6s %-5s %10s %10s %10s %8s %10s %12s %6s\n" "$r" "$b" "$(value send-ms "$scan")" \
            "$(value settle-ms "$scan")" "$(value stop-ms "$scan")" \
            "$(value allocations-per-request "$scan")" "$(value plain-ms "$head")" \
            "$(value crowded-ms "$head")" "$(cut -d' ' -f1 /proc/loadavg)"
    done
done
echo
for b in $builds; do
    printf "median %-5s" "$b"
    for k in send-ms settle-ms stop-ms allocations-per-request plain-ms crowded-ms; do
        printf " %s %s;" "$k" "$(median <"$results/$b-$k")"
    done
    printf "\n"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
