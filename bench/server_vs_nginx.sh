#!/usr/bin/env bash
# The local server beside nginx (Debian's package, equivalent configuration:
# worker_processes auto, no access log, keep-alive, the same bodies and
# headers), measured with wrk in one run, the two interleaved round by round.
# Prints, per path and load, the medians of req/s, p99 and requests per CPU
# second of the server process(es), and the ratios ours / nginx.
#   isolated bash bench/server_vs_nginx.sh
# Environment: ROUNDS (default 5), DURATION (s per wrk run, default 5),
#   LOADS (default "2:64 4:256", wrk threads:connections), PATHS ("health state"),
#   SERVER_CPUS / CLIENT_CPUS (taskset lists; default: the first half of the
#   CPUs for the servers, the second half for wrk; "none" pins nothing). Both
#   servers get one worker per server CPU (nginx processes, our loop threads).
#   SERVER_HOST: another build of bench_local_server_host (before/after runs).
# Installs wrk and nginx when they are missing (needs the network: run it once
# outside `isolated` for that).
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${ROUNDS:-5}
DURATION=${DURATION:-5}
LOADS=${LOADS:-"2:64 4:256"}
PATHS=${PATHS:-"health state"}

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

ncpu=$(nproc)
if [ "${SERVER_CPUS:-}" = none ]; then
  SERVER_CPUS="" CLIENT_CPUS=""
elif [ -z "${SERVER_CPUS:-}" ] && [ "$ncpu" -ge 4 ]; then
  SERVER_CPUS="0-$((ncpu / 2 - 1))"
  CLIENT_CPUS=${CLIENT_CPUS:-"$((ncpu / 2))-$((ncpu - 1))"}
fi
SERVER_CPUS=${SERVER_CPUS:-}
CLIENT_CPUS=${CLIENT_CPUS:-}
on_server=() on_client=() workers=auto server_threads=0
if [ -n "$SERVER_CPUS" ]; then
  on_server=(taskset -c "$SERVER_CPUS")
  # nginx's "auto" counts every CPU of the machine, not the ones it may use.
  workers=$(taskset -c "$SERVER_CPUS" nproc)
  server_threads=$workers
fi
[ -n "$CLIENT_CPUS" ] && on_client=(taskset -c "$CLIENT_CPUS")

if [ -n "${SERVER_HOST:-}" ]; then
  HOST_BIN=$SERVER_HOST
else
  ./scripts/build.sh dev bench_local_server_host >/dev/null
  HOST_BIN=build/dev/bench/bench_local_server_host
fi

work=$(mktemp -d)
host_pid=""
nginx_started=""
cleanup() {
  [ -z "$nginx_started" ] || "$NGINX" -c "$work/nginx.conf" -p "$work" -s quit 2>/dev/null || true
  # The server ends when its input closes; one that does not is killed.
  exec 3>&-
  if [ -n "$host_pid" ]; then
    for _ in $(seq 50); do kill -0 "$host_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$host_pid" 2>/dev/null && echo "the server did not end when its input closed" >&2
    wait "$host_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
  return 0
}
trap cleanup EXIT

# The server runs until its standard input closes.
mkfifo "$work/host.in"
# In a session of its own, as the nginx daemon is: with the kernel's session
# autogroups, a server sharing the script's group (and wrk's, whose CPU
# counts against that group) would get a smaller share of its CPUs than nginx.
XDG_DATA_HOME="$work/data" HOME="$work" setsid "${on_server[@]}" "$HOST_BIN" 0 "$server_threads" \
  <"$work/host.in" >"$work/host.out" 2>&1 &
host_pid=$!
exec 3>"$work/host.in"
sleep 0.2
[ "$(cat "/proc/$host_pid/comm" 2>/dev/null)" = "$(basename "$HOST_BIN" | cut -c1-15)" ] ||
  { echo "the server's process id is not the one started"; exit 1; }
for _ in $(seq 100); do grep -q '^port' "$work/host.out" 2>/dev/null && break; sleep 0.05; done
PORT=$(awk '/^port/{print $2}' "$work/host.out")
[ -n "$PORT" ] || { echo "the server did not start:"; cat "$work/host.out"; exit 1; }

# nginx answers the same bodies (from memory, as ours) with the same headers.
NGINX_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/logs"
health=$(curl -s "http://127.0.0.1:$PORT/health")
state=$(curl -s "http://127.0.0.1:$PORT/state")
cat >"$work/nginx.conf" <<EOF
worker_processes $workers;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 16384; }
http {
  access_log off;
  server_tokens off;
  keepalive_requests 1000000;
  keepalive_timeout 30s;
  client_body_temp_path $work/body; proxy_temp_path $work/proxy; fastcgi_temp_path $work/fcgi;
  uwsgi_temp_path $work/uwsgi; scgi_temp_path $work/scgi;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    default_type application/json;
    add_header vary "origin, access-control-request-method, access-control-request-headers" always;
    add_header access-control-allow-origin "*" always;
    add_header access-control-expose-headers "*" always;
    location = /health { return 200 '$health'; }
    location = /state { return 200 '$state'; }
  }
}
EOF
# Without our end of the server's input: the daemon would hold it open.
"${on_server[@]}" "$NGINX" -c "$work/nginx.conf" -p "$work" 3>&-
nginx_started=1
for _ in $(seq 50); do [ -s "$work/nginx.pid" ] && break; sleep 0.05; done
NGINX_PID=$(cat "$work/nginx.pid")

# CPU ticks of a process and its children (nginx: master and workers).
ticks() {
  local pids
  pids="$1 $(ps -o pid= --ppid "$1" | tr '\n' ' ')"
  # shellcheck disable=SC2086
  for p in $pids; do [ -r "/proc/$p/stat" ] && sed 's/.*) //' "/proc/$p/stat"; done |
    awk '{s += $12 + $13} END {print s + 0}'
}
HZ=$(getconf CLK_TCK)

# "req/s p99_ms requests_per_cpu_second" of one wrk run against a server.
run_wrk() {
  local url=$1 threads=$2 conns=$3 pid=$4 t0 t1
  t0=$(ticks "$pid")
  "${on_client[@]}" wrk -t"$threads" -c"$conns" -d"${DURATION}s" --latency "$url" >"$work/wrk.out" 3>&-
  t1=$(ticks "$pid")
  awk -v hz="$HZ" -v dt=$((t1 - t0)) '
    /^Requests\/sec:/ {rps = $2}
    /requests in/ {n = $1}
    $1 == "99%" {v = $2; if (v ~ /us$/) {sub(/us$/, "", v); v /= 1000} else if (v ~ /ms$/) {sub(/ms$/, "", v)} else if (v ~ /s$/) {sub(/s$/, "", v); v *= 1000}; p99 = v}
    END {printf "%s %s %.0f\n", rps, p99, (dt > 0 ? n / (dt / hz) : 0)}' "$work/wrk.out"
}

median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }

echo "machine: $ncpu CPUs, $(uptime | sed 's/.*load/load/'); ours: $HOST_BIN (port $PORT);" \
  "nginx $("$NGINX" -v 2>&1 | sed 's/.*\///') (port $NGINX_PORT)"
echo "servers on CPUs ${SERVER_CPUS:-any} ($workers workers each), wrk on CPUs ${CLIENT_CPUS:-any}"
echo "wrk ${DURATION}s per run, $ROUNDS rounds per line, ours and nginx alternating; medians"
printf '%-8s %-8s %11s %9s %11s | %11s %9s %11s | %7s %7s %7s\n' path load "ours req/s" "p99 ms" "req/cpu-s" \
  "nginx req/s" "p99 ms" "req/cpu-s" "req/s x" "p99 x" "cpu x"
for path in $PATHS; do
  for load in $LOADS; do
    threads=${load%%:*}
    conns=${load##*:}
    : >"$work/ours"
    : >"$work/nginx"
    for round in $(seq "$ROUNDS"); do
      if [ $((round % 2)) -eq 1 ]; then
        run_wrk "http://127.0.0.1:$PORT/$path" "$threads" "$conns" "$host_pid" >>"$work/ours"
        run_wrk "http://127.0.0.1:$NGINX_PORT/$path" "$threads" "$conns" "$NGINX_PID" >>"$work/nginx"
      else
        run_wrk "http://127.0.0.1:$NGINX_PORT/$path" "$threads" "$conns" "$NGINX_PID" >>"$work/nginx"
        run_wrk "http://127.0.0.1:$PORT/$path" "$threads" "$conns" "$host_pid" >>"$work/ours"
      fi
    done
    o_rps=$(awk '{print $1}' "$work/ours" | median)
    o_p99=$(awk '{print $2}' "$work/ours" | median)
    o_cpu=$(awk '{print $3}' "$work/ours" | median)
    n_rps=$(awk '{print $1}' "$work/nginx" | median)
    n_p99=$(awk '{print $2}' "$work/nginx" | median)
    n_cpu=$(awk '{print $3}' "$work/nginx" | median)
    awk -v p="/$path" -v l="-t$threads -c$conns" -v a="$o_rps" -v b="$o_p99" -v c="$o_cpu" -v d="$n_rps" -v e="$n_p99" -v f="$n_cpu" 'BEGIN {
      printf "%-8s %-8s %11.0f %9.2f %11.0f | %11.0f %9.2f %11.0f | %7.2f %7.2f %7.2f\n", p, l, a, b, c, d, e, f, a / d, b / e, c / f }'
    echo "         rounds ours: $(awk '{printf "%.0f/%.2f/%.0f  ", $1, $2, $3}' "$work/ours")"
    echo "         rounds nginx: $(awk '{printf "%.0f/%.2f/%.0f  ", $1, $2, $3}' "$work/nginx")"
  done
done
echo "load at the end: $(uptime | sed 's/.*load/load/')"
echo "(req/s x and cpu x: ours / nginx, higher is better, targets >= 1.0 and >= 0.9; p99 x: lower is better, target <= 1.0)"
