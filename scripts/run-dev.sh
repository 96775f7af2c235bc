#!/usr/bin/env bash
# Builds the development program and runs it against the local development
# backend (started here, stopped when the program ends).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh dev brevalon-desktop
backend_pid=""
if [ -f devbackend/server.mjs ]; then
  node devbackend/server.mjs &
  backend_pid=$!
  trap '[ -n "$backend_pid" ] && kill "$backend_pid" 2>/dev/null || true' EXIT
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the program inside Xvfb (:99)." >&2
  Xvfb :99 -screen 0 1600x1000x24 >/dev/null 2>&1 &
  export DISPLAY=:99
  sleep 1
fi
./build/dev/brevalon-desktop
