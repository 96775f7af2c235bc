#!/usr/bin/env bash
# Fails on any tracked C/C++ file that clang-format (with .clang-format) would change.
# usage: format-check.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P "$(nproc)" clang-format --dry-run -Werror; then
  echo "clang-format: the files above are not formatted; run ./scripts/format-check.sh --fix" >&2
  exit 1
fi
echo "clang-format: ${#files[@]} files formatted"
