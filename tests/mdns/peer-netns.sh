#!/bin/sh
# Runs a test inside a network namespace of its own (made by the unshare in
# its ctest command) with a veth pair: the test's engine on vxt0 and a
# multicast DNS peer on vxt1. Both ends sit in this one namespace, so each
# side's address is local to the other: accept_local lets such packets in.
set -eu
mount --make-rprivate / 2>/dev/null || true
ip link set lo up
ip link add vxtmdns0 type veth peer name vxtmdns1
for iface in all default vxtmdns0 vxtmdns1; do
    sysctl -qw net.ipv4.conf.$iface.accept_local=1 net.ipv4.conf.$iface.rp_filter=0
done
ip addr add 10.251.0.1/24 dev vxtmdns0
ip addr add 10.251.0.2/24 dev vxtmdns1
ip link set vxtmdns0 up
ip link set vxtmdns1 up
ip route add 224.0.0.0/4 dev vxtmdns0 src 10.251.0.1
exec "$@"
