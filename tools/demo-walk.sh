#!/usr/bin/env bash
# Runs the wizard on the current X display and walks it as a user would, saving a
# screenshot of the window at each step. Usage: demo-walk.sh OUT_DIR PROGRAM [ARGS...]
set -euo pipefail
out=$1; shift
program=$1; shift
"$program" "$@" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

id=
for _ in $(seq 1 100); do
  id=$(xwininfo -root -tree | awk '/"Parvex Installation CD"/ {print $1; exit}')
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || { echo "the wizard window did not appear" >&2; exit 1; }

shot() { sleep 1; import -window "$id" "$out/$1.png"; }
next() { xdotool mousemove --window "$id" 675 437 click 1; }

shot install-step-1
next; shot install-step-2
next; shot install-step-3
# Pointing at Next highlights it; the next click would start the router detection,
# which needs a router on the network.
xdotool mousemove --window "$id" 300 450 mousemove --window "$id" 670 435
shot install-step-3-next-highlighted
