#!/usr/bin/env bash
# Load benchmark of the local server, run on demand (never in CI):
#   1. wrk against "/health" and "/state", side by side with nginx serving
#      static JSON files of the same sizes on another loopback port;
#   2. WebSocket echo rate on one session and on 1,000 concurrent sessions;
#   3. 10,000 silent connections and 200 trickling peers while ordinary
#      requests are timed, with the server's memory.
# Installs wrk and nginx itself. Options through the environment:
#   DURATION (s, default 10), CONNECTIONS (default 64), WRK_THREADS (default 4),
#   SILENT (default 10000), CUTOFF_WAIT (s, default 65; 0 skips that phase).
set -euo pipefail
cd "$(dirname "$0")/.."
DURATION=${DURATION:-10}
CONNECTIONS=${CONNECTIONS:-64}
WRK_THREADS=${WRK_THREADS:-4}
SILENT=${SILENT:-10000}
CUTOFF_WAIT=${CUTOFF_WAIT:-65}

missing=()
command -v wrk >/dev/null || missing+=(wrk)
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || missing+=(nginx-light)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
NGINX=$(command -v nginx || echo /usr/sbin/nginx)

./scripts/build.sh dev bench_local_server_host bench_ws_echo_load bench_slow_clients_load >/dev/null
BIN=build/dev/bench

work=$(mktemp -d)
host_pid=""
nginx_started=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$host_pid" ] && wait "$host_pid" 2>/dev/null || true
  [ -n "$nginx_started" ] && "$NGINX" -c "$work/nginx.conf" -p "$work" -s quit 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The server runs until its standard input closes.
mkfifo "$work/host.in"
XDG_DATA_HOME="$work/data" HOME="$work" "$BIN/bench_local_server_host" 0 <"$work/host.in" >"$work/host.out" 2>&1 &
host_pid=$!
exec 3>"$work/host.in"
for _ in $(seq 100); do grep -q '^port' "$work/host.out" 2>/dev/null && break; sleep 0.05; done
PORT=$(awk '/^port/{print $2}' "$work/host.out")
[ -n "$PORT" ] || { echo "the server did not start:"; cat "$work/host.out"; exit 1; }

# nginx with files the size of our answers.
NGINX_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/www" "$work/logs"
curl -s "http://127.0.0.1:$PORT/health" >"$work/www/health"
curl -s "http://127.0.0.1:$PORT/state" >"$work/www/state"
cat >"$work/nginx.conf" <<EOF
worker_processes auto;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 16384; }
http {
  access_log off;
  default_type application/json;
  keepalive_requests 1000000;
  client_body_temp_path $work/body; proxy_temp_path $work/proxy; fastcgi_temp_path $work/fcgi;
  uwsgi_temp_path $work/uwsgi; scgi_temp_path $work/scgi;
  server { listen 127.0.0.1:$NGINX_PORT; root $work/www; }
}
EOF
"$NGINX" -c "$work/nginx.conf" -p "$work"
nginx_started=1
sleep 0.3

echo "machine: $(nproc) CPUs; server: $BIN/bench_local_server_host on port $PORT; nginx $("$NGINX" -v 2>&1 | sed 's/.*\///') on port $NGINX_PORT"
echo "wrk: $WRK_THREADS threads, $CONNECTIONS connections, ${DURATION}s per run; bodies: health $(wc -c <"$work/www/health") B, state $(wc -c <"$work/www/state") B"
echo

# "req/s p99_ms" of one wrk run
run_wrk() {
  wrk -t"$WRK_THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --latency "$1" >"$work/wrk.out"
  local rps p99
  rps=$(awk '/^Requests\/sec:/{print $2}' "$work/wrk.out")
  p99=$(awk '$1=="99%"{v=$2; if (v ~ /us$/) {sub(/us$/,"",v); v=v/1000} else if (v ~ /ms$/) {sub(/ms$/,"",v)} else if (v ~ /s$/) {sub(/s$/,"",v); v=v*1000}; print v}' "$work/wrk.out")
  echo "$rps $p99"
}

printf '%-8s %14s %12s %14s %12s %10s %10s\n' path "ours req/s" "ours p99" "nginx req/s" "nginx p99" "req/s x" "p99 x"
for path in health state; do
  # Alternate, twice each, and keep the better run of each side.
  best_o="0 0"; best_n="0 0"
  for _ in 1 2; do
    o=$(run_wrk "http://127.0.0.1:$PORT/$path")
    n=$(run_wrk "http://127.0.0.1:$NGINX_PORT/$path")
    awk -v a="$o" -v b="$best_o" 'BEGIN{split(a,x," ");split(b,y," "); exit !(x[1]>y[1])}' && best_o=$o
    awk -v a="$n" -v b="$best_n" 'BEGIN{split(a,x," ");split(b,y," "); exit !(x[1]>y[1])}' && best_n=$n
  done
  read -r orps op99 <<<"$best_o"
  read -r nrps np99 <<<"$best_n"
  awk -v p="/$path" -v orps="$orps" -v op99="$op99" -v nrps="$nrps" -v np99="$np99" 'BEGIN{
    printf "%-8s %14.0f %10.2fms %14.0f %10.2fms %10.2f %10.2f\n", p, orps, op99, nrps, np99, orps/nrps, (np99>0? op99/np99 : 0)}'
done
echo "(req/s x = ours / nginx, higher is better; p99 x = ours / nginx, lower is better)"
echo

echo "WebSocket echo (32-byte text messages, one at a time per session):"
"$BIN/bench_ws_echo_load" "$PORT" 1 "$DURATION"
"$BIN/bench_ws_echo_load" "$PORT" 1000 "$DURATION"
echo

echo "Slow and silent peers (header timeout 30 s, body timeout 60 s):"
"$BIN/bench_slow_clients_load" "$PORT" "$host_pid" "$SILENT" 100 "$CUTOFF_WAIT"
