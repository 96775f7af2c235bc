#!/usr/bin/env bash
# Configures and builds a build tree. usage: build.sh <dev|release> [ninja targets…]
#   dev:     test host on, backend = the local development backend, dev CA trusted,
#            warnings are errors
#   release: what ships
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-dev}
shift || true
case "$kind" in
  dev)
    dir=build/dev
    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVALON_TEST_HOST=ON -DBREVALON_WERROR=ON
          -DBREVALON_BACKEND_URL="${BREVALON_DEV_BACKEND_URL:-https://localhost:8443}"
          -DBREVALON_EXTRA_CA_FILE="$PWD/devbackend/certs/ca.pem"
          -DBREVALON_DEV_TLS_CERT="$PWD/devbackend/certs/server.pem")
    [ -f devbackend/certs/updater.pub.b64 ] && args+=(-DBREVALON_UPDATER_PUBKEY="$(cat devbackend/certs/updater.pub.b64)")
    ;;
  release)
    dir=build/release
    args=(-DCMAKE_BUILD_TYPE=Release -DBREVALON_TEST_HOST=OFF -DBREVALON_BUILD_TESTS=OFF -DBREVALON_BUILD_BENCH=OFF)
    ;;
  *) echo "usage: $0 <dev|release> [targets]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
ninja -C "$dir" "$@"
