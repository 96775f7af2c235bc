#!/usr/bin/env bash
# Frame time of the editor canvas with 500 elements (Chromium).
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/canvas/run.mjs
