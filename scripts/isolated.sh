#!/usr/bin/env bash
# Runs a command in a network namespace of its own, with only a loopback
# interface, so the host's fixed port 28741 never meets another run's server
# or a copy of the app that someone is using, and nothing the tests start can
# reach past this machine. As root the namespace is made directly; otherwise
# inside an unprivileged user namespace that maps this user to root. Where
# neither can be made, the command runs as it is, and this says so.
if [ "${SAWMILL_ISOLATED:-}" = 1 ]; then
  exec "$@"
fi
inside='ip link set lo up && SAWMILL_ISOLATED=1 exec "$@"'
if [ "$(id -u)" = 0 ] && unshare --net true 2>/dev/null; then
  exec unshare --net bash -c "$inside" bash "$@"
fi
if unshare --map-root-user --net true 2>/dev/null; then
  exec unshare --map-root-user --net bash -c "$inside" bash "$@"
fi
echo "isolated.sh: cannot make a private network namespace here; running without isolation" \
  "(the tests refuse to start if something already answers on 127.0.0.1:28741)" >&2
exec "$@"
