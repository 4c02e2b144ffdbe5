#!/bin/sh
# The reader of a device's answers by itself (bench_answerreader): the video
# browser's 4.17 MB sub-folders answer with a 4 MB key over 256 cut lists,
# the 4.1 MB pictures folder answer with a chain 1,000 deep of 4,040-character
# keys, the largest image list the gallery's cap lets through (80,000 images,
# 33.4 MB) and a 33.5 MB image list whose one address holds a chain 1,000
# deep of 33,000-character keys; then a tree within every list's bound (lists
# 16 wide, 4 deep, whose leaves are chains of one-item lists) of 4 MB beside
# each entry's sample answer ("tree:<entry>", every entry of the request
# table), of 7.7 MB as one image's file name in an image list
# (filename-tree) and of 15.9 MB as the image list's "data" (data-object):
# for those, also what the GUI thread pays after the reading, the value
# turned into script values and freed. Each phase runs in a process of its own,
# round after round, inside a network namespace of its own (it opens no
# socket), its memory capped at 4 GiB and its time at 5 minutes (a run past
# either shows "-"); prints every round with the machine's load, then the
# medians of the reading's time, its peak memory's growth and the memory its
# outcome holds (and for the tree phases, the conversion and the freeing).
# With VEXARO_BENCH_BASE naming a throwaway clone of an earlier state, the
# same benchmark is built there too (bench/window-builds.sh) and measured
# beside this one, round by round.
#
#   bench/run-answerreader-bench.sh [rounds, default 3] [phase pattern, a grep -E
#                                    pattern, default all]
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
rounds=${1:-3}
pattern=${2:-.}

if [ "${VEXARO_BENCH_INSIDE:-}" != 1 ]; then
    scripts/install-deps.sh
    bench/window-builds.sh bench_answerreader
    VEXARO_BENCH_INSIDE=1 exec unshare --net --mount -- \
        scripts/in-test-netns.sh bench/run-answerreader-bench.sh "$rounds" "$pattern"
fi

builds="this=$root/build-bench"
if [ -n "${VEXARO_BENCH_BASE:-}" ]; then
    builds="$builds base=$(cd "$VEXARO_BENCH_BASE" && pwd)/build-bench"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
phases="videos-folder pictures-folder image-list image-list-keys filename-tree data-object"
for entry in $("$root/build-bench/bench/bench_answerreader" entries); do
    phases="$phases tree:$entry"
done
phases=$(for phase in $phases; do echo "$phase"; done | grep -E -- "$pattern" || true)

value() { awk -v k="$1" '$1 == k { v = $2 } END { print v }' "$2"; }
median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "-"; else print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
# The figures' keys are the phase's name before any ":"; its arguments are
# the phase with the ":" a space.
key() { echo "${1%%:*}"; }
header() { printf "%-6s %-44s %-5s %10s %10s %10s %10s %10s %10s %6s\n" "$@"; }
header round phase build bytes ms convert-ms free-ms peak-kib kept-kib load
r=0
while [ "$r" -lt "$rounds" ]; do
    r=$((r + 1))
    for phase in $phases; do
        for build in $builds; do
            label=${build%%=*}
            out="$work/$phase-$label-$r"
            k=$(key "$phase")
            # shellcheck disable=SC2046 # the phase's words are its arguments
            (ulimit -v 4194304 && timeout 300 "${build#*=}/bench/bench_answerreader" \
                $(echo "$phase" | tr ':' ' ')) >"$out" 2>/dev/null || true
            header "$r" "$phase" "$label" "$(value "$k-bytes" "$out")" "$(value "$k-ms" "$out")" \
                "$(value "$k-convert-ms" "$out")" "$(value "$k-free-ms" "$out")" \
                "$(value "$k-peak-kib" "$out")" "$(value "$k-kept-kib" "$out")" \
                "$(cut -d' ' -f1 /proc/loadavg)"
        done
    done
done

echo
echo "median of $rounds rounds"
printf "%-44s %-5s %10s %10s %10s %10s %10s\n" phase build ms convert-ms free-ms peak-kib kept-kib
for phase in $phases; do
    for build in $builds; do
        label=${build%%=*}
        k=$(key "$phase")
        figure() { for i in $(seq 1 "$rounds"); do value "$k-$1" "$work/$phase-$label-$i"; done | median; }
        printf "%-44s %-5s %10s %10s %10s %10s %10s\n" "$phase" "$label" "$(figure ms)" \
            "$(figure convert-ms)" "$(figure free-ms)" "$(figure peak-kib)" "$(figure kept-kib)"
    done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
