#!/usr/bin/env bash
# Installs everything needed to build, run and test Brevalon Desktop on Debian 12.
# Safe to run again: apt skips what is there, npm ci is skipped when the lock file
# has not changed since the last install.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  # toolchain
  # (clang-tidy 22 leaves system headers out of its checks: a whole-tree run takes minutes, not twenty)
  build-essential cmake ninja-build pkg-config git ca-certificates openssl clang-tidy-22 clang-format
  # the fuzz targets (libFuzzer with its sanitizer runtimes)
  clang-14 libclang-rt-14-dev
  # native libraries
  libboost1.81-dev libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev
  libbrotli-dev libssl-dev libsecret-1-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  # audio playback in the web view (WebKitGTK plays media through GStreamer):
  # containers, WAV/FLAC/MP3 and the audio sinks, then AAC/M4A and the rest
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  # tests
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus dbus-x11 x11-utils imagemagick xdotool openbox trayer gnome-keyring
  libgl1-mesa-dri libegl-mesa0 xdg-utils desktop-file-utils libglib2.0-bin
  chromium
  # node (the machine may already have a newer one from elsewhere)
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs npm); fi

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Node packages (web interface, development backend, browser tests).
stamp=node_modules/.setup-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi

# Test certificate authority and the development backend's certificate.
./scripts/make-dev-certs.sh
