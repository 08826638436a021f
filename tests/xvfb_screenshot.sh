#!/usr/bin/env bash
# Starts the wizard in a real X server (Xvfb), takes a screenshot of its window and checks
# that the window is the borderless 720 x 480 wizard with its artwork and first step on it.
set -euo pipefail
program=$1
out=$2
for tool in xvfb-run import xwininfo convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
mkdir -p "$out"
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT

XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
  bash -s "$program" "$out" <<'INNER'
set -euo pipefail
program=$1 out=$2
"$program" &
pid=$!
id=
for _ in $(seq 1 100); do
  id=$(xwininfo -root -tree | awk '/"Parvex Installation CD"/ {print $1; exit}')
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || { echo "FAIL: no wizard window appeared"; kill $pid; exit 1; }
sleep 1.5  # let the first step paint
import -window "$id" "$out/wizard.png"
kill $pid
wait $pid 2>/dev/null || true

size=$(convert "$out/wizard.png" -format '%wx%h' info:)
[ "$size" = "720x480" ] || { echo "FAIL: window is $size, not 720x480"; exit 1; }
pixel() { convert "$out/wizard.png" -format "%[hex:p{$1,$2}]" info: | cut -c1-6; }
# The content area and the side column carry the page colours.
[ "$(pixel 20 120)" = "CCDFE9" ] || { echo "FAIL: content colour is $(pixel 20 120)"; exit 1; }
[ "$(pixel 715 300)" = "F2F7FA" ] || { echo "FAIL: side colour is $(pixel 715 300)"; exit 1; }
# Install step 1 is painted: the illustration and the text change the content area.
colours=$(convert "$out/wizard.png" -crop 520x270+0+140 -unique-colors -format '%k' info:)
[ "$colours" -gt 50 ] || { echo "FAIL: the first step is not painted ($colours colours)"; exit 1; }
echo "screenshot: $out/wizard.png"
INNER
