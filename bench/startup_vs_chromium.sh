#!/usr/bin/env bash
# Start-up, memory and idle CPU of the program beside a Chromium app window
# showing the same page (bench/support/startup_vs_chromium.mjs says what and how).
# Opens its own Xvfb and the development backend on its port: run it isolated,
#   isolated bash bench/startup_vs_chromium.sh [splash|signed-in|all] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
command -v chromium >/dev/null || { echo "needs Debian's chromium (scripts/setup.sh installs it)"; exit 1; }
./scripts/build.sh release >/dev/null
./scripts/build.sh dev brevalon-desktop window_timing >/dev/null
NODE_EXTRA_CA_CERTS=devbackend/certs/ca.pem node --experimental-websocket --no-warnings \
  bench/support/startup_vs_chromium.mjs "$@"
