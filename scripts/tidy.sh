#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy on every C/C++ source file the
# build knows (the project's headers are checked through the files that include
# them), all cores at once. Exits non-zero on any finding.
# usage: tidy.sh [<base revision>]
#   with a base revision: only the source files changed since it (a header
#   through the source file of the same name), for a quick look while working
#   needs build/dev/compile_commands.json and the generated sources (./scripts/build.sh dev)
set -euo pipefail
cd "$(dirname "$0")/.."
db=build/dev
[ -f "$db/compile_commands.json" ] || { echo "no $db/compile_commands.json: run ./scripts/build.sh dev" >&2; exit 2; }
# This version leaves system headers (Boost, GTK, the standard library) out of
# the checks' matching, which is most of the work in every file.
tidy=clang-tidy-22
runner=run-clang-tidy-22
command -v "$tidy" >/dev/null && command -v "$runner" >/dev/null ||
  { echo "no $tidy: run ./scripts/setup.sh" >&2; exit 2; }

# The sources the build knows (generated ones left out).
mapfile -t known < <(sed -n 's/^ *"file": "\(.*\)",\?$/\1/p' "$db/compile_commands.json" | grep -v "^$PWD/build/" | sort -u)

if [ $# -eq 0 ]; then
  files=("${known[@]}")
else
  files=()
  while IFS= read -r f; do
    case "$f" in *.hpp) f="${f%.hpp}.cpp" ;; *.h) f="${f%.h}.c" ;; esac
    for k in "${known[@]}"; do
      if [ "$k" = "$PWD/$f" ]; then files+=("$k"); break; fi
    done
  done < <(git diff --name-only --diff-filter=ACMR "$1" -- '*.c' '*.cpp' '*.h' '*.hpp' | sort -u)
  if [ ${#files[@]} -eq 0 ]; then
    echo "clang-tidy: no changed C/C++ sources"
    exit 0
  fi
fi

echo "clang-tidy: ${#files[@]} file(s)"
patterns=()
for f in "${files[@]}"; do patterns+=("^$f\$"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One compile command per file: a file built into several programs (the GUI
# tests' program driver) is checked once.
python3 - "$db/compile_commands.json" "$work/compile_commands.json" <<'PY'
import json, sys
seen, kept = set(), []
for entry in json.load(open(sys.argv[1])):
    if entry["file"] not in seen:
        seen.add(entry["file"])
        kept.append(entry)
json.dump(kept, open(sys.argv[2], "w"), indent=0)
PY
log=$work/log
set +e
"$runner" -clang-tidy-binary "$(command -v "$tidy")" -p "$work" -quiet -hide-progress -j "${TIDY_JOBS:-$(nproc)}" \
  "${patterns[@]}" >"$log" 2>&1
rc=$?
set -e
# Findings only: not each file's command line, nor the counts of warnings
# outside the project (counted, not shown).
grep -v -e "^$tidy " -e '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated\.' -e '^[0-9]* errors\? generated\.' \
  -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter' -e '^Running clang-tidy' -e '^Enabled checks:' \
  -e '^clang-tidy-[0-9]* ' -e '^\[[0-9]*/[0-9]*\] ([0-9]*/[0-9]*) Processing file' -e '^ *$' "$log" || true
if [ $rc -ne 0 ]; then
  echo "clang-tidy: findings above (fix them, or silence a wrong one with NOLINT(check) and the reason)" >&2
  exit 1
fi
echo "clang-tidy: no findings"
