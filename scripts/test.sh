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

echo "== clang-tidy on every C/C++ file"
./scripts/tidy.sh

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
echo "all tests passed"
