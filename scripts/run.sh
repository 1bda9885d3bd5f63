#!/usr/bin/env bash
# Starts the local stand-in back end and opens the app. Without a display the app runs under a
# virtual one, a screenshot of the window is saved, and the app is closed again.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
APP="$BUILD/quillory"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

if [ -f devstack/brix/dist/main.js ]; then
  node devstack/brix/dist/main.js --port 4000 --control-port 4001 --demo &
  pids+=($!)
fi

if [ -n "${DISPLAY:-}" ]; then
  "$APP"
else
  shot="$BUILD/screenshot-main.png"
  num=99; while [ -e "/tmp/.X${num}-lock" ]; do num=$((num+1)); done
  Xvfb ":$num" -screen 0 1280x1024x24 -nolisten tcp &
  pids+=($!)
  export DISPLAY=":$num"
  sleep 1
  "$APP" & app=$!; pids+=($app)
  sleep "${QUILLORY_SHOT_DELAY:-6}"
  import -window root "$shot"
  echo "No display: the app ran under a virtual display; screenshot saved to $shot"
fi
