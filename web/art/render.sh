#!/bin/sh
# Renders the brand mark into the raster files the site serves. Run by hand
# after changing brand-mark.svg (needs librsvg2-bin and webp); the build only
# copies the committed results.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
web=$(dirname "$here")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rsvg-convert -w 192 -h 192 "$here/brand-mark.svg" -o "$web/brand-icon-192.png"
rsvg-convert -w 512 -h 512 "$here/brand-mark.svg" -o "$web/brand-icon-512.png"
rsvg-convert -w 720 -h 720 "$here/brand-mark.svg" -o "$tmp/logo.png"
cwebp -quiet -q 88 -alpha_q 100 "$tmp/logo.png" -o "$web/brand-logo.webp"
