#!/bin/sh
# Downloads 50 files of 1 MiB and 50 of 8 MiB from a fake device on 127.0.0.2
# with the real image downloader, and with curl fetching the same files one
# after another with the same 100 ms pause after each file (slept, and
# measured as it came), in pairs of runs inside a network namespace of its
# own, the order alternating. Prints the times, the median of the paired
# ratios (target: at most 1.1) and the peak memory, with the machine's load.
#
#   bench/run-download-bench.sh [rounds]
# VEXARO_BENCH_BUILD names another build tree to measure (a build of an
# earlier revision, for its figures); it is used as it stands.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build="${VEXARO_BENCH_BUILD:-$root/build-bench}"
count=50
rounds=${1:-5}

if [ "${VEXARO_BENCH_INSIDE:-}" != 1 ] && [ -n "${VEXARO_BENCH_BUILD:-}" ]; then
    VEXARO_BENCH_INSIDE=1 exec unshare --net --mount -- \
        scripts/in-test-netns.sh bench/run-download-bench.sh "$rounds"
fi
if [ "${VEXARO_BENCH_INSIDE:-}" != 1 ]; then
    scripts/install-deps.sh
    VEXARO_BENCH_BASE='' bench/window-builds.sh bench_imagedownload bench_fakeimages_server
    VEXARO_BENCH_INSIDE=1 exec unshare --net --mount -- \
        scripts/in-test-netns.sh bench/run-download-bench.sh "$rounds"
fi

# Files land on a tmpfs private to this mount namespace, so the disk's own
# speed stays out of both measurements.
out=$(mktemp -d)
mount -t tmpfs -o size=1200m tmpfs "$out"
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    umount "$out" 2>/dev/null || true
    rmdir "$out" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

now_ns() { date +%s%N; }
base=http://127.0.0.2:3000/images
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$out/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

start_server() {
    "$build/bench/bench_fakeimages_server" --count "$count" --size "$1" >"$out/server.log" 2>&1 &
    server_pid=$!
    i=0
    until grep -q ready "$out/server.log" 2>/dev/null; do
        i=$((i + 1))
        [ $i -gt 200 ] && { echo "fake device did not start"; cat "$out/server.log"; exit 1; }
        sleep 0.05
    done
}

stop_server() {
    kill "$server_pid"
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
}

curl_args() {
    n=0
    while [ $n -lt $count ]; do
        printf '%s/img-%d.fits -o %s/curl/img-%d.fits\n' "$base" $n "$out" $n
        n=$((n + 1))
    done
}

# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

field() { printf '%s\n' "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

# One downloader run; prints "<wall> <wall less the measured pauses> <peak
# RSS> <peak RSS before>".
run_downloader() {
    line=$("$build/bench/bench_imagedownload" --count "$count" --base-url "$base/" --dir "$out/dl")
    [ "$(field "$line" saved)" -eq "$count" ] || { echo "downloader: $line" >&2; exit 1; }
    wall=$(field "$line" wall_ms)
    pauses=$(field "$line" pauses_ms)
    echo "$wall $pauses $(field "$line" peak_rss_kb) $(field "$line" peak_rss_before_kb)" |
        awk '{ printf "%.1f %.1f %d %d\n", $1, $1 - $2, $3, $4 }'
}

# One curl run fetching the same files one after another, with the
# downloader's 100 ms pause after each: a real pause, slept and measured. A
# curl process per file, whose start and end are not counted: each file
# counts with its own transfer time as curl measures it. Prints the sum of
# the transfers and the pauses, the wall time with the process starts, and
# the transfers alone.
run_curl() {
    bash -c '
        count=$1 base=$2 dir=$3
        transfers=0 pauses=0 start=$EPOCHREALTIME
        for ((n = 0; n < count; n++)); do
            t=$(curl -sS --fail -o "$dir/img-$n.fits" -w "%{time_total}" "$base/img-$n.fits") || exit 1
            transfers=$(awk -v a="$transfers" -v b="$t" "BEGIN { print a + b * 1000 }")
            before=$EPOCHREALTIME
            sleep 0.1
            pauses=$(awk -v a="$pauses" -v b="$before" -v e="$EPOCHREALTIME" "BEGIN { print a + (e - b) * 1000 }")
        done
        awk -v t="$transfers" -v p="$pauses" -v s="$start" -v e="$EPOCHREALTIME" \
            "BEGIN { printf \"%.1f %.1f %.1f\", t + p, (e - s) * 1000, t }"
    ' curl-run "$count" "$base" "$out/curl"
    got=$(find "$out/curl" -type f | wc -l)
    [ "$got" -eq "$count" ] || { echo "curl fetched $got files" >&2; exit 1; }
}

# Rounds are pairs, curl and the downloader one right after the other, the
# order alternating from round to round, so both see the same machine load;
# the ratio is taken per pair and the median of the ratios reported.
run_size() {
    size=$1
    label=$2
    start_server "$size"
    ratios=""
    exacts=""
    peak=0
    before=0
    r=0
    while [ $r -lt "$rounds" ]; do
        r=$((r + 1))
        rm -rf "$out/curl" "$out/dl"
        mkdir -p "$out/curl"
        if [ $((r % 2)) -eq 1 ]; then
            order="curl first"
            curl_run=$(run_curl)
            dl=$(run_downloader)
        else
            order="downloader first"
            dl=$(run_downloader)
            curl_run=$(run_curl)
        fi
        curl_ms=$(echo "$curl_run" | cut -d' ' -f1)
        curl_wall=$(echo "$curl_run" | cut -d' ' -f2)
        # The same pauses, held to exactly 100 ms: a shell's sleep costs a
        # process start, which no pause of the downloader does.
        curl_exact=$(echo "$curl_run" | awk -v n=$count '{ printf "%.1f", $3 + n * 100 }')
        cmp -s "$out/dl/img-7.fits" "$out/curl/img-7.fits" || { echo "files differ"; exit 1; }
        wall=$(echo "$dl" | cut -d' ' -f1)
        active=$(echo "$dl" | cut -d' ' -f2)
        rss=$(echo "$dl" | cut -d' ' -f3)
        before=$(echo "$dl" | cut -d' ' -f4)
        [ "$rss" -gt "$peak" ] && peak=$rss
        ratio=$(echo "$wall $curl_ms" | awk '{ printf "%.3f", $1 / $2 }')
        exact=$(echo "$wall $curl_exact" | awk '{ printf "%.3f", $1 / $2 }')
        echo "  $label round $r ($order): curl with pauses ${curl_ms} ms (${curl_exact} ms with" \
            "pauses of exactly 100 ms, ${curl_wall} ms with its process starts); downloader" \
            "${wall} ms (${active} ms less its measured pauses); ratio ${ratio} (${exact});" \
            "peak RSS ${rss} KiB; load $(cut -d' ' -f1 /proc/loadavg)"
        ratios="$ratios $ratio"
        exacts="$exacts $exact"
    done
    stop_server
    m=$(echo "$ratios" | tr ' ' '\n' | sed '/^$/d' | median)
    x=$(echo "$exacts" | tr ' ' '\n' | sed '/^$/d' | median)
    verdict=$(echo "$m $x" | awk '{ print ($1 <= 1.1 && $2 <= 1.1) ? "met" : "MISSED" }')
    echo "$label: median of the paired ratios downloader/curl, both pausing 100 ms after each" \
        "file: $m ($x against curl's pauses held to exactly 100 ms); target at most 1.1:" \
        "$verdict; peak RSS $peak KiB (before the run: $before KiB)"
    echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
}

echo "50 files from 127.0.0.2:3000, $rounds paired rounds each; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
run_size 1048576 "50 x 1 MiB" | tee "$out/small.txt"
run_size 8388608 "50 x 8 MiB" | tee "$out/large.txt"
