#!/bin/sh
# Builds the answer reader's, the hand-off's, the pages' transport's and the
# device manager's tests with ThreadSanitizer into ./build-tsan and runs
# them, each in a network namespace of its own (as root, like
# scripts/test.sh). Prints each test's count of sanitizer reports; exits
# non-zero when a test fails or reports one.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXARO_BUILD_TESTS=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -g" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
# The request table's test is left to the suite: it reads every answer on
# its one thread, where the sanitizer has nothing to watch, and its hundreds
# of megabytes of crafted answers keep it most of an hour under the
# sanitizer on a busy machine.
tests="tst_answerreader tst_handoff tst_devicepolling tst_devicerequests"
tests="$tests tst_deviceupdates tst_devicerelease"
# shellcheck disable=SC2086
cmake --build build-tsan --target $tests tst_qml racecheck
# Qt's own libraries are not instrumented: what they do is not watched.
TSAN_OPTIONS="ignore_noninstrumented_modules=1 halt_on_error=0 report_signal_unsafe=0"
TSAN_OPTIONS="$TSAN_OPTIONS suppressions=$PWD/tests/tsan.supp"
export TSAN_OPTIONS QT_QPA_PLATFORM=offscreen
# A loaded machine slows the sanitizer's runs: the tests' own bound, not
# Qt Test's default, ends a function.
export QTEST_FUNCTION_TIMEOUT=3600000
status=0
run() {
    name=$1
    shift
    log=build-tsan/$name.log
    result=passed
    start=$(date +%s)
    scripts/netns-test.sh "$@" >"$log" 2>&1 || result=failed
    reports=$(grep -c 'WARNING: ThreadSanitizer' "$log" || true)
    echo "$name: $result in $(($(date +%s) - start)) s, $reports sanitizer reports ($log)"
    if [ "$result" != passed ] || [ "$reports" -ne 0 ]; then status=1; fi
}
for test in $tests; do
    run "$test" "build-tsan/tests/devices/$test"
done
for qml in tst_devicehttp tst_hostilepages; do
    run "$qml" build-tsan/tests/qml/tst_qml -input "tests/qml/$qml.qml"
done
# The suppressions must leave a race in the program's own code inside a pool
# task reported: racecheck makes one on purpose.
build-tsan/tests/devices/racecheck >build-tsan/racecheck.log 2>&1 || true
if grep -q 'WARNING: ThreadSanitizer' build-tsan/racecheck.log \
    && grep -q 'racecheck.cpp' build-tsan/racecheck.log; then
    echo "racecheck: its deliberate race is reported"
else
    echo "racecheck: its deliberate race is NOT reported (build-tsan/racecheck.log)"
    status=1
fi
exit "$status"
