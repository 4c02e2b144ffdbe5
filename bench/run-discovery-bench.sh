#!/bin/sh
# Runs discovery scans with the shipped timings in the real program with its
# window, each round in network and mount namespaces of its own with a
# virtual display, and the fake devices in a second namespace behind a veth
# pair:
#   subnet:   a /24 with 50 fake devices spread over it (the last host
#             included) and 203 silent addresses;
#   subnet23: the same over a /23, with 459 silent addresses;
#   mdns:     50 fake devices announced by multicast DNS;
#   honest, hostile, flood: 10 fake devices announced by multicast DNS,
#             alone, beside one that streams an endless header line, and
#             beside 2 x 2,000 services at refused and silent addresses.
# The window is kept drawing frame after frame, so a gap between two frames
# is a time it did not answer; for the subnets a second run, in which it
# draws only what the program asks for, gives the GUI thread's CPU as a
# user's program spends it. Prints, per round, the status texts, the time
# of the device rows and of the end of the scan, when the subnet scan's last
# request left, the longest frame gaps (as the phase starts, while the rows
# arrive, over the scan), the GUI thread's lateness, CPU and wakeups (each
# turn of its event loop polls every connection still being opened), the
# process's CPU, memory, sockets and descriptors, and the targets met or
# missed; beside
# them, in the same round, the plainest baselines: the plainest Qt Quick
# window kept drawing (its frame gaps) and, for the subnets, nmap -sn and curl
# sending the scan's requests (its CPU). Each round line carries the
# machine's load average; then, per set-up, the medians over its rounds.
#
# VEXARO_BENCH_BASE: a checkout of an earlier state (a throwaway clone), run
# in the same rounds beside this one, the order alternating (see
# window-builds.sh).
#
#   bench/run-discovery-bench.sh [rounds] [set-up ...]
set -eu
cd "$(dirname "$0")/.."
self="$(pwd)/bench/run-discovery-bench.sh"
rounds=${1:-3}
[ $# -gt 0 ] && shift
setups=${*:-subnet subnet23 mdns honest hostile flood}

if [ "${VEXARO_BENCH_ROUND:-}" != "" ]; then
    # One round, inside its namespaces: the display's socket folder is the
    # round's own (its display takes no lock file in the machine's /tmp), and
    # so are its home and runtime folders.
    mount --make-rprivate / 2>/dev/null || true
    mkdir -p /tmp/.X11-unix
    mount -t tmpfs tmpfs /tmp/.X11-unix
    work=$(mktemp -d)
    xvfb=""
    trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
    export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    Xvfb :95 -screen 0 1280x900x24 -nolisten tcp -nolock >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=:95
    i=0
    until [ -e /tmp/.X11-unix/X95 ]; do
        i=$((i + 1))
        [ $i -gt 100 ] && { echo "Xvfb did not start" >&2; exit 1; }
        sleep 0.05
    done
    status=0
    # shellcheck disable=SC2086 # no argument or one
    "$VEXARO_BENCH_BUILD/bench/discovery/bench_discovery" "$VEXARO_BENCH_ROUND" \
        ${VEXARO_BENCH_FLAG:-} || status=$?
    exit $status
fi

scripts/install-deps.sh
bench/window-builds.sh bench_discovery bench_discovery_app bench_discovery_peers
new="$(pwd)/build-bench"
base=""
[ -n "${VEXARO_BENCH_BASE:-}" ] && base="$(cd "$VEXARO_BENCH_BASE" && pwd)/build-bench"
builds="new${base:+ base}"

# The program's log lines (one per failed request of the subnet scan) go
# here, not into the report.
log="$new/discovery-bench.log"
: >"$log"
round="$new/discovery-bench.round"
figures="$new/discovery-bench.figures"
: >"$figures"
echo "discovery, $rounds rounds per set-up (${builds}); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for setup in $setups; do
    r=0
    while [ $r -lt "$rounds" ]; do
        r=$((r + 1))
        # The order alternates from round to round; the baselines follow
        # this checkout's program.
        order=$builds
        [ $((r % 2)) -eq 0 ] && [ -n "$base" ] && order="base new"
        # For the subnets, a second run in which the window draws only what
        # the program asks for gives the GUI thread's CPU as a user's
        # program spends it.
        runs="--baselines"
        case $setup in subnet*) runs="--baselines --unforced" ;; esac
        for build in $order; do
            if [ "$build" = new ]; then dir=$new; else dir=$base; fi
            for flag in $runs; do
                [ "$build" = new ] || [ "$flag" = --unforced ] || flag=""
                echo "== $setup, round $r, $build${flag:+ $flag} (load average $(cut -d' ' -f1 /proc/loadavg))"
                if ! VEXARO_BENCH_ROUND=$setup VEXARO_BENCH_BUILD=$dir VEXARO_BENCH_FLAG=$flag \
                    unshare --net --mount -- "$self" 2>>"$log" >"$round"; then
                    cat "$round"
                    tail -n 20 "$log"
                    exit 1
                fi
                grep -v -e '^figures ' -e '^baseline ' -e '^cpu ' "$round" || true
                sed -n "s/^figures /figures $build /p; s/^baseline /baseline plain /p; s/^cpu /cpu $build /p" \
                    "$round" >>"$figures"
            done
        done
    done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

# One line per set-up and build: medians over its rounds.
echo "summary, medians over $rounds rounds:"
awk '
    function median(list,   v, n, i, j, t) {
        n = split(list, v, " ")
        if (n == 0) return -1
        for (i = 2; i <= n; ++i)
            for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) {
                t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
            }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    $1 == "figures" {
        key = $3 " " $2
        if (!(key in seen)) { seen[key] = 1; order[++count] = key }
        rows[key] = rows[key] " " $4 "/" $5
        last[key] = last[key] " " $6
        base[key] = base[key] " " $7
        peak[key] = peak[key] " " $8
        gapStart[key] = gapStart[key] " " $9
        gapRows[key] = gapRows[key] " " $10
        gapScan[key] = gapScan[key] " " $11
        if ($12 >= 0) guiCpu[key] = guiCpu[key] " " $12
        if ($13 >= 0) left[key] = left[key] " " $13
        duration[key] = duration[key] " " $14
    }
    $1 == "cpu" {
        unforced[$3 " " $2] = unforced[$3 " " $2] " " $4
    }
    $1 == "baseline" {
        plainGap[$3] = plainGap[$3] " " $4
        if ($5 >= 0) curl[$3] = curl[$3] " " $5
        if ($6 >= 0) nmap[$3] = nmap[$3] " " $6
        plainCpu[$3] = plainCpu[$3] " " $7
    }
    END {
        for (i = 1; i <= count; ++i) {
            k = order[i]
            split(k, part, " ")
            printf "  %-9s %-4s rows listed:%s; last row %.1f ms after the scan started; " \
                   "open descriptors %d at the window, peak %d\n",
                   part[1], part[2], rows[k], median(last[k]), median(base[k]), median(peak[k])
            printf "  %-9s %-4s longest frame gap: %.1f ms as the phase starts, %.1f ms while " \
                   "the rows arrive, %.1f ms over the scan",
                   "", "", median(gapStart[k]), median(gapRows[k]), median(gapScan[k])
            if (guiCpu[k] != "")
                printf "; last request left after %.1f ms\n" \
                       "  %-9s %-4s GUI thread CPU from the subnet scan'"'"'s start to its end: " \
                       "%.3f s drawing only what it asks for (%.3f s kept drawing, the plain " \
                       "window %.3f s)",
                       median(left[k]), "", "", median(unforced[k]) / 1000, median(guiCpu[k]) / 1000,
                       median(plainCpu[part[1]]) * median(duration[k]) / 1e6
            printf "\n"
        }
        for (s in plainGap) {
            printf "  %-9s plain window kept drawing: longest frame gap %.1f ms", s, median(plainGap[s])
            if (curl[s] != "") printf "; curl, the same requests: CPU %.3f s", median(curl[s]) / 1000
            if (nmap[s] != "") printf "; nmap -sn last report %.1f ms", median(nmap[s])
            printf "\n"
        }
    }' "$figures"
