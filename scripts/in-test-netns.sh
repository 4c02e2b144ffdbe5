#!/bin/sh
# Runs inside the fresh network and mount namespaces made by test.sh: brings
# up loopback with multicast so the tests' fake devices and multicast DNS
# peers can talk over it, then runs the given command.
set -eu
mount --make-rprivate / 2>/dev/null || true
ip link set lo up
ip link set lo multicast on
# An explicit source: multicast over loopback would otherwise leave from
# 0.0.0.0, which the multicast DNS engine does not count as on-link.
ip route add 224.0.0.0/4 dev lo src 127.0.0.1
ip -6 route add ff00::/8 dev lo table local 2>/dev/null || true
exec "$@"
