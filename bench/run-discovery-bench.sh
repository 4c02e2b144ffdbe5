#!/bin/sh
# Runs discovery scans with the shipped timings, each in a network namespace
# of its own, with its fake devices in a second namespace behind a veth pair:
#   subnet: a /24 with 3 fake devices and 251 silent addresses, and nmap -sn
#           over the same /24 right after it;
#   mdns:   50 fake devices announced by multicast DNS.
# Prints, per round, the status texts, the time of every device row, the end
# of the scan, the worst event-loop stall, CPU, peak memory and sockets, and
# the targets met or missed.
#
#   bench/run-discovery-bench.sh [rounds]
set -eu
cd "$(dirname "$0")/.."
build="$(pwd)/build-bench"
rounds=${1:-3}

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVEXARO_BUILD_BENCH=ON -DVEXARO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_discovery bench_discovery_peers >/dev/null

# The program's log lines (one per failed request of the subnet scan) go
# here, not into the report.
log="$build/discovery-bench.log"
: >"$log"
echo "discovery, $rounds rounds per set-up; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for setup in subnet mdns; do
    r=0
    while [ $r -lt "$rounds" ]; do
        r=$((r + 1))
        echo "== $setup, round $r"
        if ! unshare --net --mount -- "$build/bench/discovery/bench_discovery" "$setup" 2>>"$log"; then
            tail -n 20 "$log"
            exit 1
        fi
    done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
