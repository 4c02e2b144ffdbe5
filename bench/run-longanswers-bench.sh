#!/bin/sh
# The window's cost of a device's longest answers (addresses, a delta update's
# change log, the rollback versions, every list and object of each page
# reading's answer, and every list, object and text of each device manager
# request's answer), each nearly 4 MiB, and of the largest image list, in a
# network namespace of its own. A page's phase shows each step its user waits
# through apart: the page's first opening in the process, its opening again,
# and its reading of the grown answer; beside that reading, in the same round
# and in turn with it, the plainest window reading the same answer (a bare
# Qt Quick Window, one XMLHttpRequest, the answer parsed where it arrives).
# Prints every round with the machine's load, then per phase and step the
# medians of the longest stall, the peak memory's growth and the memory kept,
# the bare window's beside them and the medians of the paired ratios, and
# whether each reading met its targets: no stall over 100 ms, and under 50 MB
# more memory (the largest image list: its stall alone); at the end, for each
# device manager request, the longest stall and the largest memory growth of
# its answers over all rounds.
#
#   bench/run-longanswers-bench.sh [rounds, default 3] [phase pattern, default all]
# VEXARO_BENCH_BUILD names another build tree to measure (a build of an
# earlier revision, for its figures); it is used as it stands.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build="${VEXARO_BENCH_BUILD:-$root/build-bench}"
rounds=${1:-3}
pattern=${2:-.}

if [ "${VEXARO_BENCH_INSIDE:-}" != 1 ]; then
    if [ -z "${VEXARO_BENCH_BUILD:-}" ]; then
        scripts/install-deps.sh
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DVEXARO_BUILD_BENCH=ON -DVEXARO_BUILD_TESTS=ON >/dev/null
        cmake --build "$build" --target bench_longanswers >/dev/null
    fi
    VEXARO_BENCH_INSIDE=1 VEXARO_BENCH_BUILD="$build" \
        exec unshare --net --mount -- scripts/in-test-netns.sh "$0" "$rounds" "$pattern"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A home of its own, so no run reads or writes the user's settings.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
bench="$build/bench/bench_longanswers"

value() { [ -e "$2" ] && awk -v k="$1" '$1 == k { v = $2 } END { print v }' "$2"; }
# The steps a run reports figures of.
steps() { [ -e "$1" ] && awk '$1 ~ /-stall-ms$/ && $1 !~ /-idle-stall-ms$/ { sub(/-stall-ms$/, "", $1); print $1 }' "$1"; }
median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "-"; else print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

phases=$(printf '%s\n' addresses changelog rollback $("$bench" page-phases) \
    $("$bench" manager-phases) | grep -e "$pattern" || true)
[ -n "$phases" ] || { echo "no phase matches $pattern" >&2; exit 1; }
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-6s %-34s %-6s %10s %10s %10s %10s %6s\n" round phase run shown-ms stall-ms peak-kib rss-kib load
r=0
while [ $r -lt "$rounds" ]; do
    r=$((r + 1))
    for phase in $phases; do
        name=$(echo "$phase" | tr '/' '_')
        runs=page
        case $phase in
        addresses | changelog | rollback | manager.*) ;;
        # Alternate which goes first, so neither always meets a warmer machine.
        *) if [ $((r % 2)) -eq 1 ]; then runs="page bare"; else runs="bare page"; fi ;;
        esac
        for run in $runs; do
            out="$work/$name-$run-$r"
            if [ "$run" = bare ]; then
                "$bench" "$phase" bare >"$out" 2>/dev/null || true
            else
                "$bench" "$phase" >"$out" 2>/dev/null || true
            fi
            load=$(cut -d' ' -f1 /proc/loadavg)
            for step in $(steps "$out"); do
                printf "%-6s %-34s %-6s %10s %10s %10s %10s %6s\n" "$r" "$step" "$run" \
                    "$(value "$step-shown-ms" "$out")" "$(value "$step-stall-ms" "$out")" \
                    "$(value "$step-peak-kib" "$out")" "$(value "$step-rss-kib" "$out")" "$load"
            done
        done
    done
done | tee "$work/figures"

echo
echo "median of $rounds rounds: the page's (or the device table's) figures, the bare window's, the paired ratios"
printf "%-34s %9s %9s %7s %10s %10s %7s %10s  %s\n" "phase and step" stall-ms bare ratio peak-kib bare ratio rss-kib targets
for phase in $phases; do
    name=$(echo "$phase" | tr '/' '_')
    for step in $(steps "$work/$name-page-1"); do
        figure() { for i in $(seq 1 "$rounds"); do value "$step-$1" "$work/$name-$2-$i"; done | median; }
        ratio() {
            for i in $(seq 1 "$rounds"); do
                awk -v a="$(value "$step-$1" "$work/$name-page-$i")" \
                    -v b="$(value "$step-$1" "$work/$name-bare-$i")" \
                    'BEGIN { if (b != "" && b > 0) printf "%.3f\n", a / b }'
            done | median
        }
        stall=$(figure stall-ms page)
        peak=$(figure peak-kib page)
        bare_stall=-
        bare_peak=-
        stall_ratio=-
        peak_ratio=-
        if [ -e "$work/$name-bare-1" ] && [ "${step##*-}" = read ]; then
            bare_stall=$(figure stall-ms bare)
            bare_peak=$(figure peak-kib bare)
            stall_ratio=$(ratio stall-ms)
            peak_ratio=$(ratio peak-kib)
        fi
        verdict=""
        case $stall in -) verdict="MISSED (no figures)" ;; esac
        [ -n "$verdict" ] || case $step in
        gallery-largest-read) verdict=$(awk -v s="$stall" 'BEGIN { print (s <= 100) ? "met" : "MISSED" }') ;;
        *-read | addresses | changelog | rollback | manager.*)
            verdict=$(awk -v s="$stall" -v p="$peak" \
                'BEGIN { print (s <= 100 && p < 51200) ? "met" : "MISSED" }') ;;
        esac
        printf "%-34s %9s %9s %7s %10s %10s %7s %10s  %s\n" "$step" "$stall" "$bare_stall" \
            "$stall_ratio" "$peak" "$bare_peak" "$peak_ratio" "$(figure rss-kib page)" "$verdict"
    done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "device manager requests, the most of their answers (target: stall under 100 ms, growth under 50 MB):"
awk '$2 ~ /^manager\./ {
        split($2, key, "/")
        if ($5 + 0 > stall[key[1]] + 0) stall[key[1]] = $5
        if ($6 + 0 > peak[key[1]] + 0) peak[key[1]] = $6
        seen[key[1]] = 1
    }
    END { for (name in seen) printf "%s stall-ms %s peak-kib %s\n", name, stall[name], peak[name] }' \
    "$work/figures" | sort
