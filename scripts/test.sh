#!/bin/sh
# Installs what is missing, builds and runs the whole test suite:
#   1. Release build, every test;
#   2. AddressSanitizer + UndefinedBehaviorSanitizer build, every test;
#   3. ThreadSanitizer build, the tests labelled "threads";
#   4. the fuzz targets (clang, libFuzzer), a short bounded run each.
# Every variant runs even when an earlier one failed; a summary line per
# variant and the total duration are printed, and the status is non-zero if
# any variant failed. GUI tests run on a virtual X display started here.
#
#   ./scripts/test.sh              the whole suite
#   ./scripts/test.sh --repeat N   the Release suite N times over, stopping at
#                                  the first failure: a hunt for flaky tests
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/xdisplay.sh"
jobs=$(nproc)
repeat=""

case "${1:-}" in
    --repeat) repeat="${2:-}"
              case "$repeat" in ''|*[!0-9]*) echo "usage: $0 [--repeat N]" >&2; exit 2 ;; esac ;;
    "") ;;
    *) echo "usage: $0 [--repeat N]" >&2; exit 2 ;;
esac

"$root/scripts/setup.sh" || exit 1
orvo_start_display || exit 1

build() {  # folder, cmake options...
    dir="$root/build/$1"; shift
    cmake -S "$root" -B "$dir" "$@" >/dev/null && cmake --build "$dir" -j"$jobs"
}

run_tests() {  # folder, ctest options...
    dir="$root/build/$1"; shift
    (cd "$dir" && ctest --output-on-failure --no-tests=error -j"$jobs" "$@")
}

summary=""
failed=0
started=$(date +%s)

variant() {  # name, command...
    name=$1; shift
    echo "== $name" >&2
    begin=$(date +%s)
    if "$@"; then result=passed; else result=FAILED; failed=1; fi
    line=$(printf '%-45s %-7s %5d s' "$name" "$result" $(( $(date +%s) - begin )))
    summary="$summary$line
"
}

release() {
    build release -DCMAKE_BUILD_TYPE=Release || return 1
    if [ -n "$repeat" ]; then
        run_tests release --repeat until-fail:"$repeat"
    else
        run_tests release
    fi
}

asan() {
    build asan -DCMAKE_BUILD_TYPE=Debug -DORVO_SANITIZE=ON || return 1
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1" \
    LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        run_tests asan
}

tsan() {
    build tsan -DCMAKE_BUILD_TYPE=Debug -DORVO_TSAN=ON || return 1
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=7:suppressions=$root/tests/tsan.supp" \
        run_tests tsan -L threads
}

fuzz() {
    "$root/fuzz/run.sh"
}

if [ -n "$repeat" ]; then
    variant "Release, $repeat rounds until a failure" release
else
    variant "Release" release
    variant "AddressSanitizer + UndefinedBehaviorSanitizer" asan
    variant "ThreadSanitizer (threads)" tsan
    variant "Fuzzing" fuzz
fi

echo >&2
printf '%s' "$summary" >&2
echo "Total: $(( $(date +%s) - started )) s" >&2

if [ "$failed" -ne 0 ]; then
    echo "Some tests FAILED." >&2
    exit 1
fi
echo "All tests passed." >&2
