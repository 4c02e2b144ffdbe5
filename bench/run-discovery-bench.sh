#!/bin/sh
# Runs discovery scans with the shipped timings in the real program with its
# window, each round in network and mount namespaces of its own with a
# virtual display, and the fake devices in a second namespace behind a veth
# pair:
#   subnet: a /24 with 3 fake devices spread over it (the last host included)
#           and 251 silent addresses, and nmap -sn over the same /24 after it;
#   mdns:   50 fake devices announced by multicast DNS;
#   honest, hostile, flood: 10 fake devices announced by multicast DNS,
#           alone, beside one that streams an endless header line, and
#           beside 2 x 2,000 services at refused and silent addresses.
# Prints, per round, the status texts, the time of every device row and of
# the end of the scan (from program start, from the scan's start and from the
# start of the phase that finds them), the stalls of the GUI thread, CPU,
# peak memory, sockets and open descriptors, and the targets met or missed;
# then, per set-up, the medians over its rounds.
#
#   bench/run-discovery-bench.sh [rounds] [set-up ...]
set -eu
cd "$(dirname "$0")/.."
build="$(pwd)/build-bench"
self="$(pwd)/bench/run-discovery-bench.sh"
rounds=${1:-3}
[ $# -gt 0 ] && shift
setups=${*:-subnet mdns honest hostile flood}

if [ "${VEXARO_BENCH_ROUND:-}" != "" ]; then
    # One round, inside its namespaces: a /tmp of its own keeps the display
    # and the program's settings apart from the machine's.
    mount --make-rprivate / 2>/dev/null || true
    mount -t tmpfs tmpfs /tmp
    export HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/runtime
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    Xvfb :95 -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null || true' EXIT
    export DISPLAY=:95
    i=0
    until [ -e /tmp/.X11-unix/X95 ]; do
        i=$((i + 1))
        [ $i -gt 100 ] && { echo "Xvfb did not start" >&2; exit 1; }
        sleep 0.05
    done
    "$build/bench/discovery/bench_discovery" "$VEXARO_BENCH_ROUND"
    exit $?
fi

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVEXARO_BUILD_BENCH=ON -DVEXARO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_discovery bench_discovery_app bench_discovery_peers >/dev/null

# The program's log lines (one per failed request of the subnet scan) go
# here, not into the report.
log="$build/discovery-bench.log"
: >"$log"
round="$build/discovery-bench.round"
figures="$build/discovery-bench.figures"
: >"$figures"
echo "discovery, $rounds rounds per set-up; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for setup in $setups; do
    r=0
    while [ $r -lt "$rounds" ]; do
        r=$((r + 1))
        echo "== $setup, round $r"
        if ! VEXARO_BENCH_ROUND=$setup unshare --net --mount -- "$self" 2>>"$log" >"$round"; then
            cat "$round"
            tail -n 20 "$log"
            exit 1
        fi
        grep -v '^figures ' "$round" || true
        grep '^figures ' "$round" >>"$figures" || true
    done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

# One line per set-up: the median over its rounds of the time from the
# scan's start to its last device row, and of the peak of open descriptors.
echo "summary, medians over $rounds rounds:"
awk '
    function median(list,   v, n, i, j, t) {
        n = split(list, v, " ")
        for (i = 2; i <= n; ++i)
            for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) {
                t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
            }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    {
        setup = $2
        if (!(setup in seen)) { seen[setup] = 1; order[++count] = setup }
        rows[setup] = rows[setup] " " $3 "/" $4
        last[setup] = last[setup] " " $5
        base[setup] = base[setup] " " $6
        peak[setup] = peak[setup] " " $7
    }
    END {
        for (i = 1; i <= count; ++i) {
            s = order[i]
            printf "  %-8s rows listed:%s; last row %.1f ms after the scan started; " \
                   "open descriptors %d at the window, peak %d\n",
                   s, rows[s], median(last[s]), median(base[s]), median(peak[s])
        }
    }' "$figures"
