#!/bin/sh
# The image gallery on a device that lists 5,000 images, each with a
# thumbnail, beside the plainest grid of the same list (a bare Qt Quick
# Window, one request, a GridView of Images decoded at the same size) and
# beside curl fetching the list. Each round runs both, in turn, in a network
# namespace of their own on a virtual display; the script prints every
# round, the medians, and the medians of the paired ratios:
#   the list request to its answer (curl for the plain transfer),
#   the answer to the first frame with grid cells and to the first frame with
#   every thumbnail in view drawn (target: usable within 1 s),
#   resident memory after the first screen and while scrolling through the
#   whole grid (target: no growth with the number of images scrolled past),
#   the time a scrolled-to screen takes to be drawn whole.
#
#   bench/run-gallery-bench.sh [rounds, default 5] [images, default 5000]
# With "noisy-png" in place of the number of images, the gallery alone, at
# 3840 by 2160, on a device of 250 images whose every picture is one valid
# PNG of about 16 MiB: the peak resident memory from its opening until every
# cell in view shows its thumbnail, beside the bound of the bytes its pictures
# hold, the time those cells take, and whether they all came in; each round
# also opens the same gallery on the same list of small pictures, and the
# script prints how much higher the noisy pictures' peak went.
# With "selection" in place of the number of images, the gallery alone on a
# device of 80,000 images (or the third argument's number): Select All, "⬇️"
# and "🗑️ Delete" on the whole list, each by the longest time the window's
# event loop was held from the action until the page settled (target: 100 ms
# at most), with the medians of the rounds.
# VEXARO_BENCH_BUILD names another build tree to measure (a build of an
# earlier revision, for its figures); it is used as it stands.
set -eu
cd "$(dirname "$0")/.."
build="${VEXARO_BENCH_BUILD:-$(pwd)/build-bench}"
rounds=${1:-5}
images=${2:-5000}
selected=${3:-80000}

if [ "${VEXARO_BENCH_INSIDE:-}" != 1 ] && [ -n "${VEXARO_BENCH_BUILD:-}" ]; then
    VEXARO_BENCH_INSIDE=1 exec unshare --net --mount -- \
        scripts/in-test-netns.sh bench/run-gallery-bench.sh "$rounds" "$images" "$selected"
fi
if [ "${VEXARO_BENCH_INSIDE:-}" != 1 ]; then
    scripts/install-deps.sh
    VEXARO_BENCH_BASE='' bench/window-builds.sh bench_gallery bench_gallery_server
    VEXARO_BENCH_INSIDE=1 exec unshare --net --mount -- \
        scripts/in-test-netns.sh bench/run-gallery-bench.sh "$rounds" "$images" "$selected"
fi

. bench/gallery-device.sh
if [ "$images" = noisy-png ]; then
    screen=3840x2160
    start_gallery_device 95 "$build/bench/bench_gallery_server" 250 0 noisy-png
    keys="answer-to-thumbs-ms cells cells-in-view cells-drawn rss-open-kib hwm-kib growth-kib held-peak-kib"
    printf "%-6s %-6s" "round" "run"
    for k in $keys; do printf " %13s" "$k"; done
    printf " %6s\n" "load"
    for round in $(seq 1 "$rounds"); do
        # The same gallery on the same list of small pictures, in turn with
        # the noisy ones: what the window itself costs.
        if [ $((round % 2)) -eq 1 ]; then order="noisy plain"; else order="plain noisy"; fi
        for run in $order; do
            device=127.0.0.2
            [ "$run" = plain ] && device=127.0.0.3
            run_probe "$work/$run-$round" "$run" env VEXARO_BENCH_MODE=noisy-png \
                VEXARO_BENCH_DEVICE=$device "$build/bench/bench_gallery" || exit 1
            printf "%-6s %-6s" "$round" "$run"
            for k in $keys; do printf " %13s" "$(sed -n "s/^$k //p" "$work/$run-$round")"; done
            printf " %6s\n" "$(cut -d' ' -f1 /proc/loadavg)"
        done
        echo $(($(sed -n 's/^growth-kib //p' "$work/noisy-$round") \
            - $(sed -n 's/^growth-kib //p' "$work/plain-$round"))) >"$work/more-$round"
    done
    echo
    sed -n 's/^every picture/every picture/p' "$work/server.log"
    echo "peak growth with the noisy pictures beyond the small ones, median of $rounds rounds:" \
         "$(sort -n "$work"/more-* | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}') KiB"
    echo "the bound of the bytes held for pictures: $(sed -n 's/^held-bound-kib //p' "$work/noisy-1") KiB," \
         "beside which each of the two thumbnail decodes costs a few rows of the picture"
    echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    exit 0
fi
if [ "$images" = selection ]; then
    results=$(mktemp -d)
    keys="select-all-ms download-ms delete-ms delete-report-ms select-all-call-cpu-ms download-call-cpu-ms delete-call-cpu-ms"
    printf "%-6s" "round"
    for k in $keys; do printf " %22s" "$k"; done
    printf " %6s %s\n" "load" "report"
    for round in $(seq 1 "$rounds"); do
        # A device of its own each round: the deletion empties it.
        start_gallery_device 95 "$build/bench/bench_gallery_server" "$selected" 0 no-thumbnails
        run_probe "$results/$round" selection \
            env VEXARO_BENCH_MODE=selection "$build/bench/bench_gallery" || exit 1
        kill "$xvfb" "$server" 2>/dev/null || true
        wait "$xvfb" "$server" 2>/dev/null || true
        umount /tmp/.X11-unix 2>/dev/null || true
        rm -rf "$work"
        printf "%-6s" "$round"
        for k in $keys; do printf " %22s" "$(sed -n "s/^$k //p" "$results/$round")"; done
        printf " %6s %s\n" "$(cut -d' ' -f1 /proc/loadavg)" \
            "$(sed -n 's/^delete-report //p' "$results/$round")"
    done
    printf "%-6s" "median"
    for k in $keys; do
        printf " %22s" "$(cat "$results"/* | sed -n "s/^$k //p" | sort -n \
            | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}')"
    done
    echo
    echo "images: $(sed -n 's/^images //p' "$results/1"), selected:" \
         "$(sed -n 's/^selected //p' "$results/1"), files queued:" \
         "$(sed -n 's/^download-total //p' "$results/1")"
    rm -rf "$results"
    exit 0
fi
start_gallery_device 95 "$build/bench/bench_gallery_server" "$images"

value() { sed -n "s/^$1 //p" "$2" | tail -n 1; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

keys="request-to-thumbs-ms list-ms answer-to-grid-ms answer-to-thumbs-ms rss-first-kib rss-25-kib rss-100-kib screen-ms-median screen-ms-max"
printf "%-6s %-8s" "round" "run"
for k in $keys; do printf " %12s" "$k"; done
printf " %10s %6s\n" "curl-ms" "load"
for round in $(seq 1 "$rounds"); do
    # Alternate which goes first, so neither always meets a warmer machine.
    if [ $((round % 2)) -eq 1 ]; then order="gallery bare"; else order="bare gallery"; fi
    for mode in $order; do
        run_probe "$work/$mode-$round" "$mode" \
            env VEXARO_BENCH_MODE="$mode" "$build/bench/bench_gallery" || exit 1
        # From the list request: its time to the answer and the answer's to
        # the thumbnails drawn (one clock, so an earlier build reports it too).
        awk '$1 == "list-ms" { l = $2 } $1 == "answer-to-thumbs-ms" { t = $2 }
             END { printf "request-to-thumbs-ms %.1f\n", l + t }' "$work/$mode-$round" \
            >>"$work/$mode-$round"
    done
    echo "$(cut -d' ' -f1 /proc/loadavg)" >"$work/load-$round"
    curl_ms=$(curl -s -o /dev/null -w '%{time_total}' http://127.0.0.2:3000/images \
              | awk '{printf "%.1f", $1 * 1000}')
    echo "$curl_ms" >"$work/curl-$round"
    for mode in gallery bare; do
        printf "%-6s %-8s" "$round" "$mode"
        for k in $keys; do printf " %12s" "$(value "$k" "$work/$mode-$round")"; done
        [ "$mode" = gallery ] && printf " %10s %6s" "$curl_ms" "$(cat "$work/load-$round")"
        printf "\n"
    done
done

echo
printf "%-22s %12s %12s %14s\n" "median of $rounds rounds" "gallery" "bare" "paired ratio"
for k in $keys; do
    g=$(for r in $(seq 1 "$rounds"); do value "$k" "$work/gallery-$r"; done | median)
    b=$(for r in $(seq 1 "$rounds"); do value "$k" "$work/bare-$r"; done | median)
    ratio=$(for r in $(seq 1 "$rounds"); do
        awk -v g="$(value "$k" "$work/gallery-$r")" -v b="$(value "$k" "$work/bare-$r")" \
            'BEGIN { if (b > 0) printf "%.3f\n", g / b }'
    done | median)
    printf "%-22s %12s %12s %14s\n" "$k" "$g" "$b" "$ratio"
done
c=$(cat "$work"/curl-* | median)
l=$(for r in $(seq 1 "$rounds"); do value list-ms "$work/gallery-$r"; done | median)
printf "%-22s %12s %12s\n" "list by curl (ms)" "$c" ""
g=$(for r in $(seq 1 "$rounds"); do
    awk -v a="$(value rss-25-kib "$work/gallery-$r")" -v z="$(value rss-100-kib "$work/gallery-$r")" \
        'BEGIN { print z - a }'
done | median)
t=$(for r in $(seq 1 "$rounds"); do value answer-to-thumbs-ms "$work/gallery-$r"; done | median)
q=$(for r in $(seq 1 "$rounds"); do
    awk -v g="$(value request-to-thumbs-ms "$work/gallery-$r")" \
        -v b="$(value request-to-thumbs-ms "$work/bare-$r")" 'BEGIN { if (b > 0) printf "%.3f\n", g / b }'
done | median)
echo
echo "list request to every thumbnail in view drawn, gallery/bare: $q ($(awk -v q="$q" 'BEGIN { print (q <= 1.3) ? "met" : "MISSED" }') at most 1.3)"
echo "first screen drawn within 1 s of the answer: $t ms ($(awk -v t="$t" 'BEGIN { print (t <= 1000) ? "met" : "MISSED" }'))"
echo "memory from a quarter to the end of the grid: $g KiB ($(awk -v g="$g" 'BEGIN { print (g <= 8192) ? "flat, met" : "GROWS" }'))"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
