#!/usr/bin/env bash
# Runs a command in a network namespace of its own, with only a loopback
# interface, so the host's fixed port 28741 never meets another run's server
# and nothing the tests start can reach past this machine. Where namespaces
# cannot be made (not root), the command runs as it is.
if [ "${SAWMILL_ISOLATED:-}" != 1 ] && unshare --net true 2>/dev/null; then
  exec unshare --net bash -c 'ip link set lo up && SAWMILL_ISOLATED=1 exec "$@"' bash "$@"
fi
exec "$@"
