#!/bin/sh
# Benchmark (not a test) of the window at library scale, in the real window on
# a virtual display with a window manager (bench/WindowBenchmark.cpp):
#   - a drop of a folder of 20,000 short samples: the time until the table
#     shows every row, and the longest stall of the message thread meanwhile
#     (goal: under 250 ms);
#   - a batch of 2,000 four-second 48 kHz 24-bit stereo files in the window
#     beside orvo-convert with its defaults on the same files, both a job per
#     core (goal: the window at most 1.2 times the command line's time), the
#     time per file in each quarter of the window's batch (goal: the last at
#     most 1.1 times the first), and the message thread's share of a core
#     meanwhile (goal: at most a fifth).
#   ORVO_BENCH_DIR          work folder, kept between runs (default: a temporary one)
#   ORVO_BENCH_DROP_FILES   files in the dropped folder (default 20000)
#   ORVO_BENCH_BATCH_FILES  files in the batch (default 2000)
#   ORVO_BENCH_MILLISECONDS, ORVO_BENCH_RATE, ORVO_BENCH_BITS, ORVO_BENCH_CHANNELS
#                           their length and format (default 4000 ms, 48000 Hz, 24-bit, 2)
#   ORVO_BENCH_RUNS         batches of each, the fastest counted (default 3)
#   ORVO_BUILD              the build folder (default build/release, configured and built as needed)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVO_BUILD:-$root/build/release}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j2 --target orvo_window_bench orvo-convert orvo_xdnd_drop >/dev/null

work=${ORVO_BENCH_DIR:-$(mktemp -d)}
export ORVO_BENCH_DIR="$work"
export ORVO_CONVERT="$build/bin/orvo-convert"
export ORVO_XDND_DROP="$build/tests/app/orvo_xdnd_drop"

. "$root/scripts/xdisplay.sh"
orvo_start_display with-window-manager

echo "Work folder $work (inputs are made once and kept there)" >&2
"$build/bench/orvo_window_bench" --gtest_brief=1 "$@"
