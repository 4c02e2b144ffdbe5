#!/bin/sh
# Runs inside the isolated namespace made by run-window-bench.sh. Starts a
# virtual display and 50 fake devices on 127.0.0.2 ... 127.0.0.51, then
# measures, in one run: time to first frame (median of several starts,
# alternating program and bare window), resident memory with the 50 devices
# listed, idle CPU with the 50 devices polled. Prints the figures and the
# ratios against the targets.
set -eu
runs=${1:-9}
idle=${2:-60}
probe=${VEXARO_BENCH_PROBE:-build/bench/bench_window}
work=$(mktemp -d)
trap 'kill $xvfb $fakes 2>/dev/null || true; rm -rf "$work"' EXIT

# A home of its own, so no run reads or writes the user's settings.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

display=${VEXARO_BENCH_DISPLAY:-97}
Xvfb :$display -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:$display
sleep 1

devices=""
for n in $(seq 2 51); do devices="$devices${devices:+,}127.0.0.$n"; done
build/tests/fakedevice/fakedevice-server $(echo "$devices" | tr ',' ' ') >/dev/null 2>&1 &
fakes=$!
sleep 1

value() { sed -n "s/^$1 //p" "$2" | tail -n 1; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
minimum() { sort -n | head -n 1; }

probe_run() { # mode output [extra env...]
    mode=$1 out=$2
    shift 2
    env VEXARO_BENCH_MODE="$mode" VEXARO_BENCH_T0="$(date +%s%N)" "$@" "$probe" >"$out" 2>/dev/null
}

echo "time to first frame, $runs starts each"
: >"$work/ff-program"
: >"$work/ff-bare"
: >"$work/ff-ratio"
for i in $(seq 1 "$runs"); do
    probe_run program "$work/out" VEXARO_BENCH_FIRST_FRAME_ONLY=1
    program_ms=$(value first-frame-ms "$work/out")
    probe_run bare "$work/out" VEXARO_BENCH_FIRST_FRAME_ONLY=1
    bare_ms=$(value first-frame-ms "$work/out")
    echo "$program_ms" >>"$work/ff-program"
    echo "$bare_ms" >>"$work/ff-bare"
    # Each start beside the bare start right after it: on a shared machine
    # the load drifts between rounds, far less within one.
    awk -v p="$program_ms" -v b="$bare_ms" 'BEGIN { printf "%.4f\n", p / b }' >>"$work/ff-ratio"
done
ff_program=$(median <"$work/ff-program")
ff_bare=$(median <"$work/ff-bare")
ff_program_min=$(minimum <"$work/ff-program")
ff_bare_min=$(minimum <"$work/ff-bare")
ff_ratio=$(median <"$work/ff-ratio")

echo "memory and ${idle} s idle CPU: program with 50 devices"
probe_run program "$work/program" VEXARO_BENCH_DEVICES="$devices" VEXARO_BENCH_IDLE_SECONDS="$idle"
echo "memory and ${idle} s idle CPU: bare window"
probe_run bare "$work/bare" VEXARO_BENCH_IDLE_SECONDS="$idle"

listed=$(value listed "$work/program")
rss_program=$(value rss-kib "$work/program")
rss_bare=$(value rss-kib "$work/bare")
cpu_program=$(value idle-cpu-percent "$work/program")
cpu_bare=$(value idle-cpu-percent "$work/bare")
frames_program=$(value idle-frames "$work/program")
frames_bare=$(value idle-frames "$work/bare")

awk -v ffp="$ff_program" -v ffb="$ff_bare" -v ffpm="$ff_program_min" -v ffbm="$ff_bare_min" \
    -v rp="$rss_program" -v rb="$rss_bare" -v cp="$cpu_program" -v cb="$cpu_bare" \
    -v fp="$frames_program" -v fb="$frames_bare" -v listed="$listed" -v idle="$idle" \
    -v ffr="$ff_ratio" 'BEGIN {
    verdict = "ok"
    printf "\n%-28s %12s %12s %8s %8s\n", "", "program", "bare", "ratio", "target"
    if (ffr > 1.3) verdict = "OVER TARGET"
    printf "%-28s %12.1f %12.1f %8.2f\n", "first frame (ms, median)", ffp, ffb, ffp / ffb
    printf "%-28s %12s %12s %8.2f %8s\n", "first frame, paired ratios", "", "", ffr, "<= 1.30"
    printf "%-28s %12.1f %12.1f %8.2f\n", "first frame (ms, fastest)", ffpm, ffbm, ffpm / ffbm
    r = rp / rb; if (r > 1.5) verdict = "OVER TARGET"
    printf "%-28s %12d %12d %8.2f %8s\n", "resident memory (KiB)", rp, rb, r, "<= 1.50"
    if (cp >= 1) verdict = "OVER TARGET"
    printf "%-28s %12.3f %12.3f %8s %8s\n", "idle CPU (% of a core)", cp, cb, "", "< 1"
    printf "%-28s %12d %12d\n", "frames drawn while idle", fp, fb
    printf "\ndevices listed: %s; idle window: %s s; %s\n", listed, idle, verdict
}'
