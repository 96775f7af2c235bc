#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy, on the C++ files a change touches.
# A whole-tree run takes about twenty minutes of one core (Boost.Beast and GTK
# headers in every file), so the test script checks changed files only.
# usage: tidy.sh [<base revision> | --all]   (needs build/dev/compile_commands.json)
#   default base: where this branch left main; on main itself, the last commit
set -euo pipefail
cd "$(dirname "$0")/.."
db=build/dev
[ -f "$db/compile_commands.json" ] || { echo "no $db/compile_commands.json: run ./scripts/build.sh dev" >&2; exit 2; }

# The sources the build knows (generated ones left out).
mapfile -t known < <(sed -n 's/^ *"file": "\(.*\)",\?$/\1/p' "$db/compile_commands.json" | grep -v '/build/' | sort -u)

if [ "${1:-}" = "--all" ]; then
  files=("${known[@]}")
else
  base=${1:-}
  if [ -z "$base" ]; then
    base=$(git merge-base HEAD main 2>/dev/null || true)
    [ -n "$base" ] && [ "$base" != "$(git rev-parse HEAD)" ] || base=$(git rev-parse HEAD~1 2>/dev/null || true)
  fi
  [ -n "$base" ] || { echo "clang-tidy: no base revision to compare with"; exit 0; }
  files=()
  while IFS= read -r f; do
    # A header is checked through the source file of the same name.
    case "$f" in *.hpp) f="${f%.hpp}.cpp" ;; esac
    for k in "${known[@]}"; do
      if [ "$k" = "$PWD/$f" ]; then files+=("$k"); break; fi
    done
  done < <(git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.hpp' | sort -u)
fi

if [ ${#files[@]} -eq 0 ]; then
  echo "clang-tidy: no changed C++ sources"
  exit 0
fi
echo "clang-tidy: ${#files[@]} file(s)"
patterns=()
for f in "${files[@]}"; do patterns+=("^$f\$"); done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
set +e
run-clang-tidy -p "$db" -quiet -j "$(nproc)" "${patterns[@]}" >"$log" 2>&1
rc=$?
set -e
# Leave out the command line of each file and the counts of warnings in
# headers outside the project (counted, not shown).
grep -v -e '^clang-tidy-[0-9]* ' -e '^clang-tidy ' -e '[0-9]* warnings\? generated\.' \
  -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter' "$log" || true
exit $rc
