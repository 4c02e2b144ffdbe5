#!/bin/sh
# Builds the fuzz targets with clang into ./build-fuzz, replays the seed
# corpus of each and fuzzes each for a bounded time (default 60 s, or the
# first argument): the multicast DNS datagram reader, the reader of a
# device's HTTP answer, the reader of its JSON answers and the gallery's
# picture decoder. Fails on any crash.
# The targets never open a socket.
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-60}"
targets="mdns_response http_answer answer_reader picture_decode"

scripts/install-deps.sh

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVEXARO_BUILD_FUZZERS=ON -DVEXARO_BUILD_TESTS=OFF >/dev/null
for target in $targets; do
    cmake --build build-fuzz --target "fuzz_$target"
done

for target in $targets; do
    fuzzer=build-fuzz/fuzz/fuzz_$target
    seeds=fuzz/corpus/$target
    log=build-fuzz/fuzz_$target.log

    # libFuzzer is chatty: its output goes to a log, which is shown on a failure.
    run() {
        if ! "$fuzzer" "$@" >"$log" 2>&1; then
            tail -n 60 "$log"
            echo "fuzz_$target failed: see $log" >&2
            exit 1
        fi
    }

    # Replay: every seed once.
    run $seeds/*
    echo "fuzz_$target: replayed $(ls $seeds | wc -l) seeds"
    # Fuzz from a scratch copy, so the committed seeds stay as they are.
    work=build-fuzz/corpus-run/$target
    rm -rf "$work"
    mkdir -p "$work"
    cp $seeds/* "$work"/
    run -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "$work"
    echo "fuzz_$target: $(grep -o 'number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs in ${seconds} s, no crash"
done
