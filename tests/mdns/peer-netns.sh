#!/bin/sh
# Runs a test inside a network namespace of its own (made by the unshare in
# its ctest command) with two links, each a veth pair whose far end lies in a
# second namespace, "vxtpeer", where the test runs its multicast DNS peer:
#   vxtmdns0 10.251.0.1 -- vxtmdns1 10.251.0.2   the peer's link
#   vxtmdns2 10.252.0.1 -- vxtmdns3 10.252.0.2   the default route's link
# The routes, multicast included, go over the other link than the peer's, as
# on a laptop whose Wi-Fi carries the default route while the device sits on
# its Ethernet port.
set -eu
mount --make-rprivate / 2>/dev/null || true
# A /run of this test's own: it holds the peer namespace's handle and the
# peer's run folder with its local socket.
mount -t tmpfs tmpfs /run
mkdir -p /run/avahi-daemon
ip link set lo up
ip netns add vxtpeer
ip -n vxtpeer link set lo up
# Link-local IPv6 addresses at once, without duplicate detection first.
for ns in "" vxtpeer; do
    ${ns:+ip netns exec $ns} sysctl -qw net.ipv6.conf.default.accept_dad=0
done
for n in 0 2; do
    ip link add vxtmdns$n type veth peer name vxtmdns$((n + 1))
    ip link set vxtmdns$((n + 1)) netns vxtpeer
done
ip addr add 10.251.0.1/24 dev vxtmdns0
ip addr add 10.252.0.1/24 dev vxtmdns2
ip -n vxtpeer addr add 10.251.0.2/24 dev vxtmdns1
ip -n vxtpeer addr add 10.252.0.2/24 dev vxtmdns3
for n in 0 2; do
    ip link set vxtmdns$n up
    ip -n vxtpeer link set vxtmdns$((n + 1)) up
done
ip route add default via 10.252.0.2 dev vxtmdns2
ip route add 224.0.0.0/4 dev vxtmdns2
ip -6 route add default dev vxtmdns2 2>/dev/null || true
ip -n vxtpeer route add 224.0.0.0/4 dev vxtmdns1
exec "$@"
