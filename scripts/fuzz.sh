#!/usr/bin/env bash
# Builds and runs the libFuzzer targets (not part of CI).
# usage: fuzz.sh [seconds per target, default 60] [target…]
#   targets: json_reader deep_link_url
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(json_reader deep_link_url)

if ! command -v clang++ >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends clang libclang-rt-dev
fi

out=build/fuzz
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc -Itests)
common=(src/platform/utf8.cpp)

declare -A sources=(
  [json_reader]="tests/fuzz/json_reader_fuzz.cpp src/platform/json_reader.cpp src/platform/json_text_reader.cpp"
  [deep_link_url]="tests/fuzz/deep_link_url_fuzz.cpp src/platform/url.cpp src/platform/form_urlencoded.cpp"
)
declare -A seeds=(
  [json_reader]='{"id":null,"t":1.5,"q":["a"],"idx":2,"ts":3,"b":true,"port":4,"s":"z"}|[null,1,[],2,3,true,4,"s",false]|{"x":"\ud83d\ude00","t":-0}'
  [deep_link_url]='brevlon:/auth/callback?token=a%2Bb+c&twitch_username=x|brevlon://host:80/a/../b#f|http://[::ffff:1.2.3.4]/%2e%2E/?q|file:///C|/x'
)

for t in "${targets[@]}"; do
  # shellcheck disable=SC2086
  clang++ "${flags[@]}" ${sources[$t]} "${common[@]}" -o "$out/$t"
  corpus="$out/corpus-$t"
  mkdir -p "$corpus"
  i=0
  IFS='|' read -ra list <<<"${seeds[$t]}"
  for s in "${list[@]}"; do printf '%s' "$s" >"$corpus/seed-$i"; i=$((i + 1)); done
  echo "== $t for ${seconds}s"
  "$out/$t" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$corpus" 2>&1 | tail -n 15
done
