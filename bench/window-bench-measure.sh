#!/bin/sh
# Runs inside the isolated namespace made by run-window-bench.sh. Starts a
# virtual display and 50 fake devices on 127.0.0.2 ... 127.0.0.51, then
# measures the program (and, with VEXARO_BENCH_BASE, the earlier state beside
# it) against the plainest Qt Quick window, a Window with one Text, started
# the same way, in paired rounds whose order rotates:
#  - time to interactive, cold (the page cache dropped before each start) and
#    warm: from process start to the first frame after which no frame gap
#    exceeds 50 ms for 2 s, the window drawing frame after frame; beside it
#    the first frame and the longest gap up to then;
#  - at rest: process and GUI-thread CPU and frames drawn, the program with
#    the 50 devices listed and polled;
#  - the scan bar: frames and CPU while a rescan runs (beside the program at
#    rest).
# Each round prints the machine's load average beside its figures; the
# summary gives medians and the medians of the per-round ratios (to the plain
# window, and with VEXARO_BENCH_BASE of this checkout to the earlier state).
#   window-bench-measure.sh [rounds, default 5] [idle seconds, default 30]
#                           [rounds at rest and scanning, default 3]
# $programs is a list of words, split on purpose wherever it is used.
# shellcheck disable=SC2086
set -eu
rounds=${1:-5}
idle=${2:-30}
rest_rounds=${3:-3}
new="$(pwd)/build-bench/bench/bench_window"
base=""
if [ -n "${VEXARO_BENCH_BASE:-}" ]; then
    base="$(cd "$VEXARO_BENCH_BASE" && pwd)/build-bench/bench/bench_window"
fi
programs="new${base:+ base}"
# Each round's figures by program, set through eval below.
tti_new="" tti_base="" idle_new="" idle_base="" fps_new="" fps_base=""

# The display's socket folder is this namespace's own, and the display takes
# no lock file in the machine's /tmp (where another run's display of the same
# number would refuse to start); the rest lives in a work folder that goes at
# the end.
mkdir -p /tmp/.X11-unix
mount -t tmpfs tmpfs /tmp/.X11-unix
work=$(mktemp -d)
xvfb=""
fakes=""
trap 'kill $xvfb $fakes 2>/dev/null || true; rm -rf "$work"' EXIT

# A home of its own, so no run reads or writes the user's settings.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

display=${VEXARO_BENCH_DISPLAY:-97}
Xvfb :"$display" -screen 0 1280x900x24 -nolisten tcp -nolock >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:"$display"
i=0
until [ -e /tmp/.X11-unix/X"$display" ]; do
    i=$((i + 1))
    [ $i -gt 200 ] && { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.05
done

devices=""
for n in $(seq 2 51); do devices="$devices${devices:+,}127.0.0.$n"; done
# shellcheck disable=SC2046 # one argument per address
build-bench/tests/fakedevice/fakedevice-server $(echo "$devices" | tr ',' ' ') \
    >"$work/fakes.log" 2>&1 &
fakes=$!
# Every device listening before the program asks for it: one that refuses
# is never listed.
i=0
until [ "$(grep -c '^serving' "$work/fakes.log" 2>/dev/null || true)" -ge 50 ] 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 200 ] && { echo "the fake devices did not start" >&2; exit 1; }
    sleep 0.05
done

load() { cut -d' ' -f1 /proc/loadavg; }
value() { sed -n "s/^$1 //p" "$2" | tail -n 1; }
median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "-"; else print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0 && a >= 0) printf "%.3f\n", a / b }'; }

# The list rotated by $1 places, so no program always runs first.
rotate() {
    n=$1
    shift
    count=$#
    k=$((n % count))
    while [ $k -gt 0 ]; do
        first=$1
        shift
        set -- "$@" "$first"
        k=$((k - 1))
    done
    echo "$@"
}

run() { # who measure output
    case $1 in
    new) probe=$new mode=program ;;
    base) probe=$base mode=program ;;
    *) probe=$new mode=plain ;;
    esac
    env VEXARO_BENCH_MODE=$mode VEXARO_BENCH_MEASURE="$2" VEXARO_BENCH_DEVICES="$devices" \
        VEXARO_BENCH_IDLE_SECONDS="$idle" VEXARO_BENCH_T0="$(date +%s%N)" "$probe" >"$3" 2>/dev/null
}

echo "time to interactive: $rounds rounds, cold then warm, order rotating; load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
for r in $(seq 1 "$rounds"); do
    for kind in cold warm; do
        line="round $r $kind:"
        for who in $(rotate "$r" $programs plain); do
            if [ $kind = cold ]; then
                sync
                echo 3 >/proc/sys/vm/drop_caches
            fi
            run "$who" tti "$work/out"
            tti=$(value tti-ms "$work/out")
            echo "$tti" >>"$work/tti-$kind-$who"
            eval "tti_$who=\$tti"
            line="$line $who $tti ms (first frame $(value first-frame-ms "$work/out"), longest gap $(value longest-gap-ms "$work/out"));"
        done
        for who in $programs; do
            eval "ratio \"\$tti_$who\" \"\$tti_plain\"" >>"$work/ratio-$kind-$who"
        done
        [ -z "$base" ] || ratio "$tti_new" "$tti_base" >>"$work/ratio-$kind-now-new"
        echo "$line load $(load)"
    done
done

echo "at rest, ${idle} s: $rest_rounds rounds, the program with 50 devices listed and polled"
for r in $(seq 1 "$rest_rounds"); do
    line="round $r:"
    for who in $(rotate "$r" $programs plain); do
        run "$who" idle "$work/out"
        for key in idle-cpu-percent idle-gui-cpu-percent idle-frames; do
            value $key "$work/out" >>"$work/$key-$who"
        done
        eval "idle_$who=\$(value idle-cpu-percent \"\$work/out\")"
        line="$line $who $(value idle-cpu-percent "$work/out") % (GUI thread $(value idle-gui-cpu-percent "$work/out") %, $(value idle-frames "$work/out") frames, $(value listed "$work/out") listed);"
    done
    [ -z "$base" ] || ratio "$idle_new" "$idle_base" >>"$work/ratio-idle-now-new"
    echo "$line load $(load)"
done

echo "scan bar, 8 s of a rescan: $rest_rounds rounds"
for r in $(seq 1 "$rest_rounds"); do
    line="round $r:"
    for who in $(rotate "$r" $programs); do
        run "$who" scanbar "$work/out"
        for key in scan-fps scan-cpu-percent scan-gui-cpu-percent; do
            value $key "$work/out" >>"$work/$key-$who"
        done
        eval "fps_$who=\$(value scan-fps \"\$work/out\")"
        line="$line $who $(value scan-fps "$work/out") frames/s (CPU $(value scan-cpu-percent "$work/out") %, GUI thread $(value scan-gui-cpu-percent "$work/out") %);"
    done
    [ -z "$base" ] || ratio "$fps_new" "$fps_base" >>"$work/ratio-fps-now-new"
    echo "$line load $(load)"
done

echo
printf "%-44s" "medians"
for who in $programs plain; do printf "%12s" "$who"; done
echo
row() { # label file-prefix [who...]
    label=$1 prefix=$2
    shift 2
    printf "%-44s" "$label"
    for who in "$@"; do
        if [ -s "$work/$prefix-$who" ]; then
            printf "%12s" "$(median <"$work/$prefix-$who")"
        else
            printf "%12s" "-"
        fi
    done
    echo
}
{
    row "time to interactive, cold (ms)" tti-cold $programs plain
    row "time to interactive, warm (ms)" tti-warm $programs plain
    row "  ratio to the plain window, cold" ratio-cold $programs
    row "  ratio to the plain window, warm" ratio-warm $programs
    row "at rest: CPU (% of a core)" idle-cpu-percent $programs plain
    row "at rest: GUI thread CPU (% of a core)" idle-gui-cpu-percent $programs plain
    row "at rest: frames drawn" idle-frames $programs plain
    row "rescan: frames per second" scan-fps $programs
    row "rescan: CPU (% of a core)" scan-cpu-percent $programs
    row "rescan: GUI thread CPU (% of a core)" scan-gui-cpu-percent $programs
    if [ -n "$base" ]; then
        echo "medians of the per-round ratios of this checkout to the earlier state:"
        row "  time to interactive, cold" ratio-cold-now new
        row "  time to interactive, warm" ratio-warm-now new
        row "  at rest: CPU" ratio-idle-now new
        row "  rescan: frames per second" ratio-fps-now new
    fi
}
echo "targets: time to interactive <= 1.3 x the plain window; at rest <= 0.5 % of a core"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
