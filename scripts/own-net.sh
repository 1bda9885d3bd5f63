#!/usr/bin/env bash
# Runs a command in a network namespace of its own, in which only the loopback interface exists and
# nothing else listens: suites that bind fixed loopback ports (the full-app tests take 127.0.0.1:4000
# and :4100) then pass while the app runs (`make run`) or another checkout runs its tests on the same
# computer. Start a virtual display inside the namespace (own-net.sh xvfb-run … COMMAND), not around
# it: the X server's abstract socket belongs to the namespace it was opened in.
#
# Where the machine refuses a namespace (unshare needs the right to make one), the command runs on
# the shared loopback as before, after a line saying so.
#
#   scripts/own-net.sh COMMAND [ARGS…]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: scripts/own-net.sh COMMAND [ARGS…]" >&2; exit 2; }

if command -v unshare >/dev/null && command -v ip >/dev/null && unshare -n true 2>/dev/null; then
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
echo "own-net: no network namespace on this machine (unshare -n refused); running $1 on the shared loopback, where ports 4000 and 4100 must be free" >&2
exec "$@"
