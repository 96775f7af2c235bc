#!/usr/bin/env bash
# Runs the benchmarks (on demand; never part of the tests). Prints figures.
#   scripts/bench.sh            all
#   scripts/bench.sh startup    only names containing "startup"
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh >/dev/null
./scripts/build.sh dev >/dev/null
filter=${1:-}
export NO_AT_BRIDGE=1
for b in build/dev/bench/bench_*; do
  name=$(basename "$b")
  [ -n "$filter" ] && [[ "$name" != *"$filter"* ]] && continue
  echo "== $name"
  if [[ "$name" == bench_gui_* ]]; then
    xvfb-run -a -s "-screen 0 1600x1000x24" "$b"
  else
    "$b"
  fi
done
for s in bench/*.sh; do
  [ -e "$s" ] || continue
  [ -n "$filter" ] && [[ "$s" != *"$filter"* ]] && continue
  echo "== $s"
  bash "$s"
done
