#!/usr/bin/env bash
# Builds everything and runs every test suite. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

echo "== C/C++ formatting"
./scripts/format-check.sh

echo "== web type check and lint"
npm run --silent typecheck:web
npm run --silent lint:web

./scripts/build.sh dev

# clang-tidy checks every C/C++ file beside the tests, at the lowest priority:
# it takes the processor time they leave while they wait on windows, pages
# and timers. Its findings come at the end, and fail the run there.
echo "== clang-tidy on every C/C++ file: started beside the tests"
tidy_log=$(mktemp)
setsid -w nice -n 19 ./scripts/tidy.sh >"$tidy_log" 2>&1 &
tidy_pid=$!
# The fuzz targets likewise, in their own small tree, a few seconds each: they
# are built with clang, which the rest of the build never uses.
echo "== fuzz targets: built and run beside the tests"
fuzz_log=$(mktemp)
setsid -w nice -n 19 ./scripts/fuzz.sh "${FUZZ_SECONDS:-5}" >"$fuzz_log" 2>&1 &
fuzz_pid=$!
trap 'kill -- "-$tidy_pid" "-$fuzz_pid" 2>/dev/null || true; rm -f "$tidy_log" "$fuzz_log"' EXIT

export NO_AT_BRIDGE=1
echo "== native unit and integration tests"
ctest --test-dir build/dev -L 'unit|integration' --output-on-failure -j"$(nproc)"

echo "== real program under Xvfb"
xvfb-run -a -s "-screen 0 1600x1000x24" ctest --test-dir build/dev -L gui --output-on-failure

echo "== web unit tests"
npm run --silent test:web

if [ -d tests/e2e ] && ls tests/e2e/*.test.* >/dev/null 2>&1; then
  echo "== browser end-to-end tests"
  npm run --silent test:e2e
fi

echo "== fuzz targets"
fuzz_rc=0
wait "$fuzz_pid" || fuzz_rc=$?
cat "$fuzz_log"

echo "== clang-tidy on every C/C++ file"
tidy_rc=0
wait "$tidy_pid" || tidy_rc=$?
cat "$tidy_log"
[ "$tidy_rc" -eq 0 ] && [ "$fuzz_rc" -eq 0 ] || exit 1
echo "all tests passed"
