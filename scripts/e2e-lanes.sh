#!/usr/bin/env bash
# Runs the full-app test files side by side: each file in a network namespace of its own (its fixed
# loopback ports, 127.0.0.1:4000 and :4100, are then its own) with a virtual display of its own, at
# most E2E_JOBS files at a time. Each file's output goes to a file of its own and is printed in one
# piece when it ends, then a line with its result and time; the exit status is non-zero when any
# file failed. Run from e2e/.
#
#   ../scripts/e2e-lanes.sh [FILE…]              (default: every tests/*.test.js)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
jobs=${E2E_JOBS:-3}
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(tests/*.test.js)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

run_one() {
  local file=$1 out=$2 here=$3 name start status secs
  name=$(basename "$file" .test.js)
  start=$(date +%s)
  "$here/own-net.sh" "$here/with-display.sh" node --test --test-timeout=900000 "$file" >"$out/$name.log" 2>&1 </dev/null
  status=$?
  secs=$(($(date +%s) - start))
  {
    flock 9
    echo "----- $file"
    cat "$out/$name.log"
    if [ "$status" -eq 0 ]; then echo "----- $file passed after ${secs} s"
    else echo "----- $file FAILED (exit status $status) after ${secs} s"; echo "$file" >>"$out/failed"; fi
  } 9>>"$out/.lock"
}
export -f run_one

printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1" "$2" "$3"' _ {} "$out" "$here"
if [ -s "$out/failed" ]; then
  echo "===== full-app files that failed:"
  cat "$out/failed"
  exit 1
fi
echo "===== every full-app file passed (${#files[@]})"
