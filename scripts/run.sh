#!/usr/bin/env bash
# Starts the local stand-in back end and opens the app. Without a display the app
# runs under a virtual one: once the window `main` has drawn its page a screenshot
# of that window is saved and the app is closed again.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
APP="$BUILD/quillory"
pids=()
cleanup() { for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done; }
trap cleanup EXIT

# One access key for this run: the stand-in hands it out as the form's access key and the claim
# service sandbox asks for it at its gate. It travels in the environment, never on a command line.
export SANDBOX_ACCESS_KEY="${SANDBOX_ACCESS_KEY:-$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')}"

if [ -f devstack/brix/dist/main.js ]; then
  node devstack/brix/dist/main.js --port 4000 --control-port 4001 --demo &
  pids+=($!)
fi

if [ -f devstack/claim-service/dist/main.js ]; then
  node devstack/claim-service/dist/main.js --port 4100 &
  pids+=($!)
fi

if [ -n "${DISPLAY:-}" ]; then
  "$APP"
  exit $?
fi

shot="$BUILD/screenshot-main.png"
num=99; while [ -e "/tmp/.X${num}-lock" ]; do num=$((num+1)); done
Xvfb ":$num" -screen 0 1280x1024x24 -nolisten tcp &
pids+=($!)
export DISPLAY=":$num"
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done

"$APP" & app=$!; pids+=($app)
# The window `main` carries the product name as its title.
win=""
for _ in $(seq 100); do
  win=$(xwininfo -root -tree 2>/dev/null | awk '/"Quillory"/ {
      for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, g, /[x+]/); if (g[1] * g[2] > 10000) { print $1; exit } } }')
  [ -n "$win" ] && break
  kill -0 "$app" 2>/dev/null || { echo "the app ended early" >&2; exit 1; }
  sleep 0.1
done
[ -n "$win" ] || { echo "the window main did not appear" >&2; exit 1; }
sleep "${QUILLORY_SHOT_DELAY:-3}"   # let the page load and paint
import -window "$win" "$shot"
echo "No display: the app ran under a virtual display; screenshot of the window main saved to $shot"
