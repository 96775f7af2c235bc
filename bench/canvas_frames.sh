#!/usr/bin/env bash
# Frame times of the editor canvas with 500 elements while one is dragged with the pointer (Chromium).
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/canvas/run.mjs
