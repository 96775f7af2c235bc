#!/usr/bin/env bash
# A flood of silent connections against the local server at a hard descriptor
# limit of 1,024, run on demand (never in CI): WebSocket sessions hold every
# slot they may, silent peers come at FLOOD per second, and meanwhile fresh
# "/health" requests are timed and keep-alive clients idle 1 s between two
# requests. Options through the environment: FLOOD (per s, default 200),
# SECONDS_UNDER_FLOOD (default 15).
set -euo pipefail
cd "$(dirname "$0")/.."
FLOOD=${FLOOD:-200}
SECONDS_UNDER_FLOOD=${SECONDS_UNDER_FLOOD:-15}

./scripts/build.sh dev bench_local_server_host bench_connection_flood_load >/dev/null
BIN=build/dev/bench

work=$(mktemp -d)
host_pid=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$host_pid" ] && wait "$host_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The server runs until its standard input closes, with soft and hard limit 1,024.
mkfifo "$work/host.in"
XDG_DATA_HOME="$work/data" HOME="$work" prlimit --nofile=1024:1024 "$BIN/bench_local_server_host" 0 \
  <"$work/host.in" >"$work/host.out" 2>&1 &
host_pid=$!
exec 3>"$work/host.in"
for _ in $(seq 100); do grep -q '^port' "$work/host.out" 2>/dev/null && break; sleep 0.05; done
PORT=$(awk '/^port/{print $2}' "$work/host.out")
[ -n "$PORT" ] || { echo "the server did not start:"; cat "$work/host.out"; exit 1; }

echo "machine: $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg); server on port $PORT, descriptor limit 1024"
"$BIN/bench_connection_flood_load" "$PORT" "$FLOOD" "$SECONDS_UNDER_FLOOD"
