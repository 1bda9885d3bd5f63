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
main_window() {
  xwininfo -root -tree 2>/dev/null | awk '/"Quillory"/ {
      for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, g, /[x+]/); if (g[1] * g[2] > 10000) { print $1; exit } } }'
}
win=""
for _ in $(seq 100); do
  win=$(main_window)
  [ -n "$win" ] && break
  kill -0 "$app" 2>/dev/null || { echo "the app ended early" >&2; exit 1; }
  sleep 0.1
done
[ -n "$win" ] || { echo "the window main did not appear" >&2; exit 1; }

# The first screen is complete once the opening curtain, a sheet in the brand's navy over the whole
# window, has lifted away and the page has stopped changing: the screenshot is kept once shots of
# the window have stayed alike for a second, drawn (more than one colour) and under half of it
# navy. Before the page draws, the window is still but of one colour; the resting curtain is still
# but nearly all navy; while it lifts, every frame differs.
navy=$(sed -n 's/^ *navy: "\(#[0-9A-Fa-f]\{6\}\)".*/\1/p' frontend/foundation/brand.ts 2>/dev/null || true)
first_screen() {
  [ "$(convert "$1" -format '%k' info:)" -gt 1 ] || return 1
  [ -n "$navy" ] || return 0
  awk -v s="$(convert "$1" -fuzz 3% -fill black +opaque "$navy" -fill white -opaque "$navy" -format '%[fx:mean]' info:)" \
    'BEGIN { exit !(s < 0.5) }'
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
tmp=$(mktemp -d)
trap 'cleanup; rm -rf "$tmp"' EXIT
limit_s=${QUILLORY_SHOT_LIMIT_S:-60}
limit=$(($(now_ms) + limit_s * 1000))
still_since=""
while :; do
  kill -0 "$app" 2>/dev/null || { echo "the app ended early" >&2; exit 1; }
  # import can wait for ever on a window that has just gone; each shot has a limit of its own.
  if [ -n "$win" ] && timeout 10 import -window "$win" "$tmp/next.png" 2>/dev/null; then
    t=$(now_ms)
    if [ -f "$tmp/last.png" ] && [ "$(compare -metric AE "$tmp/last.png" "$tmp/next.png" null: 2>&1)" = 0 ]; then
      [ -n "$still_since" ] && ((t - still_since >= 1000)) && first_screen "$tmp/next.png" && break
    else
      still_since=$t
    fi
    mv "$tmp/next.png" "$tmp/last.png"
  else
    win=$(main_window)   # the window may have been made anew
  fi
  (($(now_ms) < limit)) || { echo "the window main did not settle on its first screen within $limit_s s" >&2; exit 1; }
  sleep 0.2
done
mv "$tmp/next.png" "$shot"
echo "No display: the app ran under a virtual display; screenshot of the window main saved to $shot"
