#!/usr/bin/env bash
# Runs a command with a virtual display of its own: the X server picks a free display number itself
# (-displayfd), so any number of these can start at once, beside xvfb-run or another checkout's
# tests, without two of them taking the same number. The server ends when the command does.
#
#   scripts/with-display.sh COMMAND [ARGS…]        (screen 1280x1024x24; XVFB_SCREEN to change it)
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: scripts/with-display.sh COMMAND [ARGS…]" >&2; exit 2; }
dir=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkfifo "$dir/displayfd"
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset 3>"$dir/displayfd" >"$dir/xvfb.log" 2>&1 &
server=$!
if ! read -r -t 30 number <"$dir/displayfd"; then
  echo "with-display: the virtual display did not start" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
