#!/usr/bin/env bash
# Track starts in the program's own web view, with real clicks (bench/audio_freeze/run.mjs):
# the assets page's loop of play A, seek, its end, play B; then quick changes of
# track (A, then B within 40 ms) with the program on one processor. Prints the
# cycles run, the freezes seen and the time per cycle of each.
#   BENCH_CYCLES=n   cycles per loop (200)
set -euo pipefail
cd "$(dirname "$0")/.."
cycles=${BENCH_CYCLES:-200}
echo "-- play, seek, end"
node bench/audio_freeze/run.mjs "$cycles"
echo "-- quick changes, one processor"
BENCH_VARIANT=quick BENCH_GAP_MS=40 BENCH_CPUS=$(($(nproc) - 1)) node bench/audio_freeze/run.mjs "$cycles"
