#!/bin/sh
# Builds the fuzz targets with clang into ./build-fuzz, replays their seed
# corpora and fuzzes each for a bounded time (default 60 s, or the first
# argument). Fails on any crash. The targets never open a socket.
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-60}"

scripts/install-deps.sh

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVEXARO_BUILD_FUZZERS=ON -DVEXARO_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz --target fuzz_mdns_response

fuzzer=build-fuzz/fuzz/fuzz_mdns_response
seeds=fuzz/corpus/mdns_response
log=build-fuzz/fuzz_mdns_response.log

# libFuzzer is chatty: its output goes to a log, which is shown on a failure.
run() {
    if ! "$fuzzer" "$@" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzz_mdns_response failed: see $log" >&2
        exit 1
    fi
}

# Replay: every seed once.
run $seeds/*
echo "fuzz_mdns_response: replayed $(ls $seeds | wc -l) seeds"
# Fuzz from a scratch copy, so the committed seeds stay as they are.
work=build-fuzz/corpus-run/mdns_response
rm -rf "$work"
mkdir -p "$work"
cp $seeds/* "$work"/
run -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "$work"
echo "fuzz_mdns_response: $(grep -o 'number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs in ${seconds} s, no crash"
