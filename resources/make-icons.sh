#!/usr/bin/env bash
# Makes the icons that are committed beside their sources: varnel-256.png and varnel.ico from
# varnel.svg, with the 16 and 32 px images of the .ico taken from the hand-drawn XPMs (their
# pixels are crisper at those sizes than any rendering). Run it after changing any of them.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

ensure_packages librsvg2-bin imagemagick
cd "$VARNEL_ROOT/resources"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for size in 24 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" varnel.svg -o "$work/$size.png"
done
for size in 16 32; do
    convert "varnel-$size.xpm" "PNG32:$work/$size.png"
done
cp "$work/256.png" varnel-256.png
# Smallest first; ImageMagick stores the 256 px image as PNG and the others as 32-bit bitmaps.
# No date chunks, so an unchanged drawing gives the same bytes.
convert "$work"/{16,24,32,48,64,128,256}.png -define png:exclude-chunks=date,time varnel.ico
identify varnel.ico varnel-256.png
