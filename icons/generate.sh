#!/usr/bin/env bash
# Renders the application icons and the logo from logo.svg (rsvg-convert, ImageMagick).
set -euo pipefail
cd "$(dirname "$0")"
render() { rsvg-convert -w "$1" -h "$1" logo.svg -o "$2"; }
render 32 32x32.png
render 128 128x128.png
render 256 128x128@2x.png
for s in 16 24 48 64 256 512; do render "$s" "hicolor-${s}.png"; done
render 609 ../web/assets/brevalon-logo.png
convert 32x32.png hicolor-48.png hicolor-256.png icon.ico
