#!/usr/bin/env bash
# Runs one suite (or build) of `make test` with its output in a file of its own, so that suites
# running side by side do not mix their lines. When the suite ends its output is printed in one
# piece, followed by a line naming the suite with its result and time; the line is added to the
# closing table ($TEST_LOGS/summary) too. Exit status: the suite's.
#
#   scripts/suite.sh NAME COMMAND [ARGS…]        (logs in $TEST_LOGS, by default test-logs/)
set -uo pipefail
[ $# -ge 2 ] || { echo "usage: scripts/suite.sh NAME COMMAND [ARGS…]" >&2; exit 2; }
name=$1; shift
dir=${TEST_LOGS:-test-logs}
mkdir -p "$dir"
log="$dir/$name.log"
start=$(date +%s)
"$@" >"$log" 2>&1 </dev/null
status=$?
secs=$(($(date +%s) - start))
if [ "$status" -eq 0 ]; then result="passed"; else result="FAILED (exit status $status)"; fi
line=$(printf '%-20s %-28s %4d:%02d' "$name" "$result" $((secs / 60)) $((secs % 60)))
# One suite prints at a time.
{
  flock 9
  echo "===== $name: output"
  cat "$log"
  echo "===== $name: $result after $((secs / 60)) min $((secs % 60)) s (log: $log)"
  echo "$line" >>"$dir/summary"
} 9>>"$dir/.print-lock"
exit "$status"
