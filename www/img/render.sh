#!/bin/sh
# Renders the page's pictures from their SVG drawings. The PNGs are committed, so the build does not
# need librsvg; run this after changing a drawing and commit both.
set -eu
cd "$(dirname "$0")"
for picture in logo check error; do
    rsvg-convert "$picture.svg" -o "$picture.png"
done
