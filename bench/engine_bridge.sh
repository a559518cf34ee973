#!/usr/bin/env bash
# TCP throughput across the engine's two-adapter bridge with no impairment,
# against the same three namespaces joined by a kernel bridge, in one run:
# side A — middle — side B, iperf3 from A to B, first through a Linux bridge
# device in the middle, then through lb_bridge bridging the same two veths.
# Needs root. BUILD_DIR picks the build (default: build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
program=$build/tests/engine/lb_bridge
seconds=${SECONDS_PER_RUN:-5}
[[ -x "$program" ]] || { echo "missing $program (build target lb_bridge first)" >&2; exit 1; }

tag=eb$$
sidea=${tag}a middle=${tag}m sideb=${tag}b
cleanup() {
  [[ -f "/tmp/$tag.iperf" ]] && kill "$(cat "/tmp/$tag.iperf")" 2>/dev/null
  rm -f "/tmp/$tag.iperf" "/tmp/$tag.ready"
  [[ -n "${bridge_pid:-}" ]] && kill "$bridge_pid" 2>/dev/null && wait "$bridge_pid" 2>/dev/null
  for ns in "$sidea" "$middle" "$sideb"; do ip netns del "$ns" 2>/dev/null || true; done
}
trap cleanup EXIT

for ns in "$sidea" "$middle" "$sideb"; do
  ip netns add "$ns"
  ip -n "$ns" link set lo up
done
ip link add "${tag}a0" netns "$sidea" type veth peer name "${tag}a1" netns "$middle"
ip link add "${tag}b1" netns "$middle" type veth peer name "${tag}b0" netns "$sideb"
ip -n "$sidea" addr add 10.219.0.1/24 dev "${tag}a0"
ip -n "$sideb" addr add 10.219.0.2/24 dev "${tag}b0"
for link in "$sidea ${tag}a0" "$middle ${tag}a1" "$middle ${tag}b1" "$sideb ${tag}b0"; do
  set -- $link
  ip -n "$1" link set "$2" up
done
ip netns exec "$sideb" iperf3 -s -D -B 10.219.0.2 --pidfile "/tmp/$tag.iperf" >/dev/null
sleep 0.5

# Receiver throughput in Mbit/s.
measure() {
  ip netns exec "$sidea" ping -c 1 -W 5 10.219.0.2 >/dev/null
  ip netns exec "$sidea" iperf3 -c 10.219.0.2 -t "$seconds" -f m |
    awk '/receiver/ { print $(NF-2) }'
}

ip -n "$middle" link add "${tag}br" type bridge
ip -n "$middle" link set "${tag}a1" master "${tag}br"
ip -n "$middle" link set "${tag}b1" master "${tag}br"
ip -n "$middle" link set "${tag}br" up
kernel=$(measure)
ip -n "$middle" link del "${tag}br"
ip netns exec "$sidea" ip neigh flush all
ip netns exec "$sideb" ip neigh flush all

ip netns exec "$middle" "$program" "${tag}a1" "${tag}b1" >"/tmp/$tag.ready" &
bridge_pid=$!
for _ in $(seq 50); do grep -q ready "/tmp/$tag.ready" 2>/dev/null && break; sleep 0.1; done
grep -q ready "/tmp/$tag.ready" || { echo "lb_bridge did not start" >&2; exit 1; }
sleep 0.3
engine=$(measure)
kill "$bridge_pid"
wait "$bridge_pid" 2>/dev/null || true
bridge_pid=

printf 'kernel bridge:  %8.0f Mbit/s\n' "$kernel"
printf 'engine bridge:  %8.0f Mbit/s  (ratio %.3f)\n' "$engine" \
  "$(awk -v a="$engine" -v b="$kernel" 'BEGIN { print a / b }')"
