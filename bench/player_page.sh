#!/usr/bin/env bash
# The player page with 2,000 assets: first render, redraws while a track plays, and the
# main-thread time of the player's 100 ms position sampling (Chromium).
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/player/run.mjs
