#!/bin/sh
# The reader of a device's answers by itself (bench_answerreader): the video
# browser's 4.17 MB sub-folders answer with a 4 MB key over 256 cut lists,
# the 4.1 MB pictures folder answer with a chain 1,000 deep of 4,040-character
# keys, the largest image list the gallery's cap lets through (80,000 images,
# 33.4 MB) and a 33.5 MB image list whose one address holds a chain 1,000
# deep of 33,000-character keys. Each phase runs in a process of its own,
# round after round, inside a network namespace of its own (it opens no
# socket), its memory capped at 4 GiB and its time at 5 minutes (a run past
# either shows "-"); prints every round with the machine's load, then the
# medians of the reading's time, its peak memory's growth and the memory its
# outcome holds.
# With VEXARO_BENCH_BASE naming a throwaway clone of an earlier state, the
# same benchmark is built there too (bench/window-builds.sh) and measured
# beside this one, round by round.
#
#   bench/run-answerreader-bench.sh [rounds, default 3]
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
rounds=${1:-3}

if [ "${VEXARO_BENCH_INSIDE:-}" != 1 ]; then
    scripts/install-deps.sh
    bench/window-builds.sh bench_answerreader
    VEXARO_BENCH_INSIDE=1 exec unshare --net --mount -- \
        scripts/in-test-netns.sh bench/run-answerreader-bench.sh "$rounds"
fi

builds="this=$root/build-bench"
if [ -n "${VEXARO_BENCH_BASE:-}" ]; then
    builds="$builds base=$(cd "$VEXARO_BENCH_BASE" && pwd)/build-bench"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
phases="videos-folder pictures-folder image-list image-list-keys"

value() { awk -v k="$1" '$1 == k { v = $2 } END { print v }' "$2"; }
median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "-"; else print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-6s %-16s %-5s %10s %10s %10s %10s %6s\n" round phase build bytes ms peak-kib kept-kib load
r=0
while [ "$r" -lt "$rounds" ]; do
    r=$((r + 1))
    for phase in $phases; do
        for build in $builds; do
            label=${build%%=*}
            out="$work/$phase-$label-$r"
            (ulimit -v 4194304 && timeout 300 "${build#*=}/bench/bench_answerreader" "$phase") \
                >"$out" 2>/dev/null || true
            printf "%-6s %-16s %-5s %10s %10s %10s %10s %6s\n" "$r" "$phase" "$label" \
                "$(value "$phase-bytes" "$out")" "$(value "$phase-ms" "$out")" \
                "$(value "$phase-peak-kib" "$out")" "$(value "$phase-kept-kib" "$out")" \
                "$(cut -d' ' -f1 /proc/loadavg)"
        done
    done
done

echo
echo "median of $rounds rounds"
printf "%-16s %-5s %10s %10s %10s\n" phase build ms peak-kib kept-kib
for phase in $phases; do
    for build in $builds; do
        label=${build%%=*}
        figure() { for i in $(seq 1 "$rounds"); do value "$phase-$1" "$work/$phase-$label-$i"; done | median; }
        printf "%-16s %-5s %10s %10s %10s\n" "$phase" "$label" "$(figure ms)" "$(figure peak-kib)" \
            "$(figure kept-kib)"
    done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
