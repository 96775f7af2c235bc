#!/usr/bin/env bash
# Builds the libFuzzer targets (build tree build/fuzz, clang 14) and runs each
# for a while; fails when a target does not build or a run finds a fault.
# scripts/test.sh runs it with a few seconds per target.
# usage: fuzz.sh [seconds per target, default 60] [target…]
#   targets: json_reader deep_link_url
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(json_reader deep_link_url)

cxx=${BREVALON_FUZZ_CXX:-clang++-14}
command -v "$cxx" >/dev/null || { echo "no $cxx: run ./scripts/setup.sh" >&2; exit 2; }

out=build/fuzz
cmake -S tests/fuzz -B "$out" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
ninja -C "$out" "${targets[@]}"

declare -A seeds=(
  [json_reader]='{"id":null,"t":1.5,"q":["a"],"idx":2,"ts":3,"b":true,"port":4,"s":"z"}|[null,1,[],2,3,true,4,"s",false]|{"x":"\ud83d\ude00","t":-0}'
  [deep_link_url]='brevlon:/auth/callback?token=a%2Bb+c&twitch_username=x|brevlon://host:80/a/../b#f|http://[::ffff:1.2.3.4]/%2e%2E/?q|file:///C|/x'
)

rc=0
for t in "${targets[@]}"; do
  [ -n "${seeds[$t]:-}" ] || { echo "unknown fuzz target: $t" >&2; exit 2; }
  corpus="$out/corpus-$t"
  mkdir -p "$corpus" "$out/findings"
  i=0
  IFS='|' read -ra list <<<"${seeds[$t]}"
  for s in "${list[@]}"; do printf '%s' "$s" >"$corpus/seed-$i"; i=$((i + 1)); done
  echo "== $t for ${seconds}s"
  log="$out/$t.log"
  if "$out/$t" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$out/findings/$t-" "$corpus" >"$log" 2>&1; then
    grep -E '^(INFO: Seed|Done|stat::number_of_executed_units)' "$log" || true
  else
    # The whole report: the fault, its stack and the input that found it.
    cat "$log"
    echo "fuzz target $t found a fault (input kept in $out/findings/)" >&2
    rc=1
  fi
done
exit "$rc"
