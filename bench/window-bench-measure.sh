#!/bin/sh
# Runs inside the isolated namespace made by run-window-bench.sh. Starts a
# virtual display and 50 fake devices on 127.0.0.2 ... 127.0.0.51, then
# measures, in one run, the program beside two empty windows of its size, a
# plain Qt Quick Window and an ApplicationWindow of the Basic style:
#  - time to first frame: one cold start of each (the page cache dropped
#    just before), then warm starts in rounds of three, the order rotating
#    from round to round; the median and the fastest of the warm starts, and
#    the median of the per-round ratios;
#  - peak resident memory (the program with the 50 devices listed);
#  - idle CPU and frames with the 50 devices polled.
set -eu
runs=${1:-9}
idle=${2:-60}
probe=${VEXARO_BENCH_PROBE:-build/bench/bench_window}
# A /tmp of this namespace's own keeps the display apart from the machine's.
mount -t tmpfs tmpfs /tmp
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
build/tests/fakedevice/fakedevice-server $(echo "$devices" | tr ',' ' ') >"$work/fakes.log" 2>&1 &
fakes=$!
# Every device listening before the program asks for it: one that refuses
# is never listed.
i=0
until [ "$(grep -c '^serving' "$work/fakes.log" 2>/dev/null || true)" -ge 50 ] 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 200 ] && { echo "the fake devices did not start" >&2; exit 1; }
    sleep 0.05
done

value() { sed -n "s/^$1 //p" "$2" | tail -n 1; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
minimum() { sort -n | head -n 1; }

probe_run() { # mode output [extra env...]
    mode=$1 out=$2
    shift 2
    env VEXARO_BENCH_MODE="$mode" VEXARO_BENCH_T0="$(date +%s%N)" "$@" "$probe" >"$out" 2>/dev/null
}

first_frame() { # mode -> prints the time to first frame
    probe_run "$1" "$work/out" VEXARO_BENCH_FIRST_FRAME_ONLY=1
    value first-frame-ms "$work/out"
}

cold_first_frame() { # mode
    sync
    echo 3 >/proc/sys/vm/drop_caches
    first_frame "$1"
}

echo "time to first frame: one cold start each, then $runs warm rounds"
cold_program=$(cold_first_frame program)
cold_plain=$(cold_first_frame plain)
cold_bare=$(cold_first_frame bare)

for mode in program plain bare; do : >"$work/ff-$mode"; done
: >"$work/ratio-plain"
: >"$work/ratio-bare"
for i in $(seq 1 "$runs"); do
    case $((i % 3)) in
    0) order="program plain bare" ;;
    1) order="plain bare program" ;;
    *) order="bare program plain" ;;
    esac
    for mode in $order; do
        eval "ff_$mode=\$(first_frame $mode)"
    done
    echo "$ff_program" >>"$work/ff-program"
    echo "$ff_plain" >>"$work/ff-plain"
    echo "$ff_bare" >>"$work/ff-bare"
    echo "$ff_program $ff_plain" | awk '{ print $1 / $2 }' >>"$work/ratio-plain"
    echo "$ff_program $ff_bare" | awk '{ print $1 / $2 }' >>"$work/ratio-bare"
done

echo "memory and ${idle} s idle CPU: program with 50 devices"
probe_run program "$work/program" VEXARO_BENCH_DEVICES="$devices" VEXARO_BENCH_IDLE_SECONDS="$idle"
echo "memory and ${idle} s idle CPU: plain window"
probe_run plain "$work/plain" VEXARO_BENCH_IDLE_SECONDS="$idle"
echo "memory and ${idle} s idle CPU: ApplicationWindow"
probe_run bare "$work/bare" VEXARO_BENCH_IDLE_SECONDS="$idle"

awk -v ffp="$(median <"$work/ff-program")" -v ffw="$(median <"$work/ff-plain")" \
    -v ffb="$(median <"$work/ff-bare")" \
    -v ffpm="$(minimum <"$work/ff-program")" -v ffwm="$(minimum <"$work/ff-plain")" \
    -v ffbm="$(minimum <"$work/ff-bare")" \
    -v rw="$(median <"$work/ratio-plain")" -v rb="$(median <"$work/ratio-bare")" \
    -v cp="$cold_program" -v cw="$cold_plain" -v cb="$cold_bare" \
    -v mp="$(value peak-rss-kib "$work/program")" -v mw="$(value peak-rss-kib "$work/plain")" \
    -v mb="$(value peak-rss-kib "$work/bare")" \
    -v ip="$(value idle-cpu-percent "$work/program")" -v iw="$(value idle-cpu-percent "$work/plain")" \
    -v ib="$(value idle-cpu-percent "$work/bare")" \
    -v fp="$(value idle-frames "$work/program")" -v fw="$(value idle-frames "$work/plain")" \
    -v fb="$(value idle-frames "$work/bare")" \
    -v listed="$(value listed "$work/program")" -v idle="$idle" 'BEGIN {
    verdict = "ok"
    printf "\n%-34s %10s %10s %10s %14s %14s\n", "", "program", "Window", "AppWindow", "vs Window", "vs AppWindow"
    printf "%-34s %10.1f %10.1f %10.1f %14.2f %14.2f\n", "first frame, cold (ms)", cp, cw, cb, cp / cw, cp / cb
    printf "%-34s %10.1f %10.1f %10.1f %14.2f %14.2f\n", "first frame, warm (ms, median)", ffp, ffw, ffb, ffp / ffw, ffp / ffb
    printf "%-34s %10.1f %10.1f %10.1f %14.2f %14.2f\n", "first frame, warm (ms, fastest)", ffpm, ffwm, ffbm, ffpm / ffwm, ffpm / ffbm
    printf "%-34s %10s %10s %10s %14.2f %14.2f\n", "first frame, median of round ratios", "", "", "", rw, rb
    printf "%-34s %10d %10d %10d %14.2f %14.2f\n", "peak resident memory (KiB)", mp, mw, mb, mp / mw, mp / mb
    printf "%-34s %10.3f %10.3f %10.3f\n", "idle CPU (% of a core)", ip, iw, ib
    printf "%-34s %10d %10d %10d\n", "frames drawn while idle", fp, fw, fb
    if (rb > 1.3) verdict = "OVER TARGET"
    if (mp / mb > 1.5) verdict = "OVER TARGET"
    if (ip >= 1) verdict = "OVER TARGET"
    printf "\ntargets against the ApplicationWindow: first frame <= 1.30x, peak memory <= 1.50x; idle CPU < 1%%\n"
    printf "devices listed: %s; idle window: %s s; %s\n", listed, idle, verdict
}'
