#!/usr/bin/env bash
# Opens the report page of a --plot run in headless Chromium and checks the
# screenshot: the pictures must show (coloured curves and heat maps), not a
# blank or text-only page.
# Usage: report_page_test.sh ZEL_BINARY EXAMPLES_DIR
set -euo pipefail
zel=$1
examples=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$examples/data_files.in" "$work/deck.in"
(cd "$work" && "$zel" --plot deck.in >info.log 2>status.log)
test -s "$work/deck.html" || { echo "no report page"; exit 1; }
grep -q 'data:image/svg+xml;base64,' "$work/deck.html" || { echo "no picture inline"; cat "$work/info.log"; exit 1; }

browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || { echo "chromium is not installed (scripts/setup.sh installs it)"; exit 1; }
command -v convert >/dev/null || { echo "ImageMagick is not installed (scripts/setup.sh installs it)"; exit 1; }

timeout -k 10 120 "$browser" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work/profile" --screenshot="$work/shot.png" --window-size=1000,2600 \
  "file://$work/deck.html" >"$work/chromium.log" 2>&1 || true
test -s "$work/shot.png" || { echo "no screenshot"; cat "$work/chromium.log"; exit 1; }

# Share of pixels that are not near white, and of strongly coloured pixels
# (text is black or grey; the curves and heat maps are coloured). The page
# of this deck shows about 0.17 and 0.13; the same page without its
# pictures (gnuplot missing) 0.011 and 0.004.
inked=$(convert "$work/shot.png" -colorspace Gray -threshold 95% -negate -format '%[fx:mean]' info:)
coloured=$(convert "$work/shot.png" -colorspace HSB -channel G -separate +channel -threshold 40% \
  -format '%[fx:mean]' info:)
echo "inked share $inked, coloured share $coloured"
awk -v i="$inked" -v c="$coloured" 'BEGIN { exit !(i > 0.05 && c > 0.03) }' ||
  { echo "the page shows no pictures"; exit 1; }
