#!/usr/bin/env bash
# Builds the native unit and integration tests with a sanitizer and runs them
# (on demand, not part of CI: the builds take long on two cores).
# usage: sanitize.sh <address|thread> [ctest arguments…]
#   address: AddressSanitizer + UndefinedBehaviorSanitizer, into build/asan
#   thread:  ThreadSanitizer, into build/tsan
# Run it inside `isolated` (the integration tests listen on ports).
# Known findings inside libraries are suppressed in tests/sanitizers/.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-}
shift || true
case "$kind" in
  address) dir=build/asan ;;
  thread) dir=build/tsan ;;
  *) echo "usage: $0 <address|thread> [ctest arguments]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVALON_SANITIZE="$kind" \
  -DBREVALON_TEST_HOST=ON -DBREVALON_BUILD_BENCH=OFF \
  -DBREVALON_BACKEND_URL="${BREVALON_DEV_BACKEND_URL:-https://localhost:8443}" \
  -DBREVALON_EXTRA_CA_FILE="$PWD/devbackend/certs/ca.pem" >/dev/null
ninja -C "$dir" -j"${SANITIZE_JOBS:-4}"

supp="$PWD/tests/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
export NO_AT_BRIDGE=1
skip=()
# The keyring tests run libsecret's D-Bus thread inside GLib, which is not
# built with ThreadSanitizer: its own futex locks are invisible to it, so every
# run reports races and double locks between GLib's threads.
[[ $kind == thread ]] && skip=(-E '^KeyringStorageKey\.')
ctest --test-dir "$dir" -L 'unit|integration' --output-on-failure -j"${SANITIZE_JOBS:-4}" "${skip[@]}" "$@"
