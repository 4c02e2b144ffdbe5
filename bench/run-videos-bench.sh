#!/bin/sh
# The video browser on a device whose videos folder holds 5,000 capture
# files. Each round opens the browser in a fresh process, in a network
# namespace of its own on a virtual display; the script prints every round
# with the machine's load, then the medians:
#   the walk's last answer to the first frame with rows (target: within 1 s),
#   the memory the browser costs with the folder shown (target: under 50 MB),
#   the rows the list made, the frames per second while it scrolls, and the
#   longest the window was held by the walk and by "Select All".
# Then the hostile walk, in as many rounds: a folder with 5,000 sub-folders,
# it and each of them listing 150,000 names, one in a thousand a capture
# file: the time to the first files shown and to the walk's end, the longest
# the window was held (target: under 100 ms), the peak memory beyond that of
# the empty folder's walk (target: within 100 MB), and what the walk says it
# left out. An earlier state, which may read it all, is not run on it.
#
#   bench/run-videos-bench.sh [rounds, default 3] [files, default 5000]
# VEXARO_BENCH_BASE: a checkout of an earlier state (a throwaway clone), run
# in the same rounds beside this one, the order alternating (see
# window-builds.sh); the medians of the paired ratios follow.
set -eu
cd "$(dirname "$0")/.."
rounds=${1:-3}
files=${2:-5000}

if [ "${VEXARO_BENCH_INSIDE:-}" != 1 ]; then
    scripts/install-deps.sh
    bench/window-builds.sh bench_videos bench_gallery_server
    VEXARO_BENCH_INSIDE=1 exec unshare --net --mount -- \
        scripts/in-test-netns.sh bench/run-videos-bench.sh "$rounds" "$files"
fi

new="$(pwd)/build-bench/bench/bench_videos"
base=""
[ -z "${VEXARO_BENCH_BASE:-}" ] || base="$(cd "$VEXARO_BENCH_BASE" && pwd)/build-bench/bench/bench_videos"
programs="new${base:+ base}"

. bench/gallery-device.sh
start_gallery_device 94 build-bench/bench/bench_gallery_server 0 "$files"

value() { sed -n "s/^$1 //p" "$2" | tail -n 1; }
median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "-"; else print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

keys="files answer-to-rows-ms load-to-rows-ms rows-made rows-cost-kib scroll-fps rss-scrolled-kib walk-stall-ms select-all-stall-ms"
printf "%-6s %-5s" "round" "run"
for k in $keys; do printf " %17s" "$k"; done
printf " %6s\n" "load"
for round in $(seq 1 "$rounds"); do
    # Alternate which goes first, so neither always meets a warmer machine.
    order=$programs
    [ -z "$base" ] || [ $((round % 2)) -eq 1 ] || order="base new"
    for who in $order; do
        case $who in
        new) probe=$new ;;
        *) probe=$base ;;
        esac
        run_probe "$work/$who-$round" "$who" "$probe" || true
        printf "%-6s %-5s" "$round" "$who"
        for k in $keys; do printf " %17s" "$(value "$k" "$work/$who-$round")"; done
        printf " %6s\n" "$(cut -d' ' -f1 /proc/loadavg)"
    done
done

echo
printf "%-22s" "median of $rounds rounds"
for who in $programs; do printf " %12s" "$who"; done
[ -z "$base" ] || printf " %14s" "paired ratio"
echo
for k in $keys; do
    printf "%-22s" "$k"
    for who in $programs; do
        printf " %12s" "$(for r in $(seq 1 "$rounds"); do value "$k" "$work/$who-$r"; done | median)"
    done
    if [ -n "$base" ]; then
        printf " %14s" "$(for r in $(seq 1 "$rounds"); do
            awk -v a="$(value "$k" "$work/new-$r")" -v b="$(value "$k" "$work/base-$r")" \
                'BEGIN { if (b > 0) printf "%.3f\n", a / b }'
        done | median)"
    fi
    echo
done
t=$(for r in $(seq 1 "$rounds"); do value answer-to-rows-ms "$work/new-$r"; done | median)
m=$(for r in $(seq 1 "$rounds"); do value rows-cost-kib "$work/new-$r"; done | median)
echo
echo "first rows within 1 s of the answer: $t ms ($(awk -v t="$t" 'BEGIN { print (t <= 1000) ? "met" : "MISSED" }'))"
echo "memory with the folder shown: $m KiB more ($(awk -v m="$m" 'BEGIN { print (m * 1024 < 50000000) ? "met" : "MISSED" }') under 50 MB)"

# The hostile walk, this state alone.
hostile="load-to-rows-ms walk-ms walk-stall-ms idle-stall-ms walk-peak-kib files folders-not-visited files-not-listed"
echo
printf "%-6s %-7s" "round" "run"
for k in $hostile; do printf " %19s" "$k"; done
printf " %6s\n" "load"
for round in $(seq 1 "$rounds"); do
    run_probe "$work/hostile-$round" hostile "$new" hostile || true
    printf "%-6s %-7s" "$round" "hostile"
    for k in $hostile; do printf " %19s" "$(value "$k" "$work/hostile-$round")"; done
    printf " %6s\n" "$(cut -d' ' -f1 /proc/loadavg)"
done
echo
printf "%-22s %12s\n" "median of $rounds rounds" "hostile"
for k in $hostile; do
    printf "%-22s %12s\n" "$k" "$(for r in $(seq 1 "$rounds"); do value "$k" "$work/hostile-$r"; done | median)"
done
s=$(for r in $(seq 1 "$rounds"); do value walk-stall-ms "$work/hostile-$r"; done | median)
p=$(for r in $(seq 1 "$rounds"); do value walk-peak-kib "$work/hostile-$r"; done | median)
echo
echo "hostile walk, longest stall: $s ms ($(awk -v s="$s" 'BEGIN { print (s < 100) ? "met" : "MISSED" }') under 100 ms)"
echo "hostile walk, peak memory: $p KiB beyond the empty walk's ($(awk -v p="$p" 'BEGIN { print (p * 1024 <= 100000000) ? "met" : "MISSED" }') within 100 MB)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
