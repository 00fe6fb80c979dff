#!/usr/bin/env bash
# Regenerates the PNG application icons in data/icons/<N>x<N>/ from the SVG
# drawings. The 16, 22 and 24 pixel sizes come from the simplified drawing,
# the others from the full one.
#
# Needs rsvg-convert (Debian package librsvg2-bin). Shrinks the files with
# optipng when it is installed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
icons="$here/data/icons"
app=com.ostrevan.Pelliwick
big="$icons/$app.svg"
small="$icons/$app-small.svg"

if ! command -v rsvg-convert >/dev/null 2>&1; then
    echo "render-icons: rsvg-convert not found (apt-get install librsvg2-bin)" >&2
    exit 1
fi

for n in 16 22 24 32 48 64 128 256; do
    src="$big"
    if [ "$n" -le 24 ] && [ -f "$small" ]; then
        src="$small"
    fi
    mkdir -p "$icons/${n}x${n}"
    out="$icons/${n}x${n}/$app.png"
    rsvg-convert --width="$n" --height="$n" --keep-aspect-ratio \
        --format=png --output="$out" "$src"
    if command -v optipng >/dev/null 2>&1; then
        optipng -quiet -o5 -nc -nb -strip all "$out"
    fi
    echo "$out"
done
