#!/usr/bin/env bash
# JavaScript budget of the web interface (start-up and all chunks, raw and brotli) and
# exec → main window first paint after login. Starts servers: run it as
#   isolated ./scripts/bench.sh web_budget
set -euo pipefail
cd "$(dirname "$0")/.."
NODE_EXTRA_CA_CERTS=devbackend/certs/ca.pem node --experimental-websocket bench/web_budget.mjs "${1:-5}"
