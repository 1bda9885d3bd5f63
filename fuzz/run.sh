#!/usr/bin/env bash
# Replays each fuzz target's seed corpus, then fuzzes it for a set number of
# inputs from a fixed seed, two targets at a time. Any sanitizer report or
# broken invariant fails the run and prints the target's output and input file.
#
#   fuzz/run.sh BUILD_DIR [RUNS]      (BUILD_DIR configured with -DQUILLORY_FUZZ=ON)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: fuzz/run.sh BUILD_DIR [RUNS]}" && pwd)"
runs="${2:-50000}"
jobs="${FUZZ_JOBS:-2}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:symbolize=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$here/../tests/sanitizer/ubsan.supp"

one() {
  local target="$1" bin="$build/fuzz/$1" corpus="$here/corpus/$1" out="$work/$1"
  mkdir -p "$out/new"
  # Replay: every stored input once; then fuzz from the stored inputs. New
  # inputs go to a scratch folder, so the repository's corpus stays as it is.
  if "$bin" "$corpus"/* >"$out/replay.log" 2>&1 &&
     timeout 300 "$bin" -seed=1 -runs="$runs" -max_len=4096 -timeout=60 -rss_limit_mb=2048 \
       -artifact_prefix="$out/" "$out/new" "$corpus" >"$out/fuzz.log" 2>&1; then
    echo "fuzz $target: corpus of $(ls "$corpus" | wc -l) replayed, $runs runs, no finding"
  else
    echo "fuzz $target: FAILED" >&2
    tail -n 40 "$out"/*.log >&2
    for f in "$out"/crash-* "$out"/timeout-* "$out"/leak-* "$out"/oom-*; do
      [ -e "$f" ] && { echo "input: $f" >&2; od -c "$f" | head -20 >&2; }
    done
    return 1
  fi
}
export -f one
export build here runs work

status=0
ls "$here/corpus" | xargs -P "$jobs" -I{} bash -c 'one "$@"' _ {} || status=1
exit $status
