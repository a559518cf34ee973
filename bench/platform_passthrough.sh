#!/usr/bin/env bash
# TCP throughput through the linux packet driver's pass-through loop against the
# bare veth pair, measured in the same run with iperf3 between two network
# namespaces: once with the loop sending frames itself, once with send threads
# as the program has. Needs root. BUILD_DIR picks the build (default: build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
loop=$build/tests/platform/lb_passthrough
seconds=${SECONDS_PER_RUN:-5}
[[ -x "$loop" ]] || { echo "missing $loop (build the tests first)" >&2; exit 1; }

tag=pt$$
host=${tag}h peer=${tag}p
cleanup() {
  [[ -f "/tmp/$tag.iperf" ]] && kill "$(cat "/tmp/$tag.iperf")" 2>/dev/null
  rm -f "/tmp/$tag.iperf" "/tmp/$tag.ready"
  [[ -n "${loop_pid:-}" ]] && kill "$loop_pid" 2>/dev/null && wait "$loop_pid" 2>/dev/null
  ip netns del "$host" 2>/dev/null || true
  ip netns del "$peer" 2>/dev/null || true
}
trap cleanup EXIT

ip netns add "$host"
ip netns add "$peer"
ip link add "${tag}a" netns "$host" type veth peer name "${tag}b" netns "$peer"
ip -n "$host" addr add 10.201.0.1/24 dev "${tag}a"
ip -n "$peer" addr add 10.201.0.2/24 dev "${tag}b"
ip -n "$host" link set "${tag}a" up
ip -n "$peer" link set "${tag}b" up
ip netns exec "$host" iperf3 -s -D -B 10.201.0.1 --pidfile "/tmp/$tag.iperf" >/dev/null
sleep 0.5

# Receiver throughput in Mbit/s.
measure() {
  ip netns exec "$peer" iperf3 -c 10.201.0.1 -t "$seconds" -f m |
    awk '/receiver/ { print $(NF-2) }'
}

# Starts the pass-through loop with the given options and waits until ready.
start_loop() {
  ip netns exec "$host" "$loop" "$@" "${tag}a" >"/tmp/$tag.ready" 2>/dev/null &
  loop_pid=$!
  for _ in $(seq 50); do grep -q ready "/tmp/$tag.ready" 2>/dev/null && break; sleep 0.1; done
  grep -q ready "/tmp/$tag.ready" || { echo "pass-through loop did not start" >&2; exit 1; }
}
stop_loop() {
  kill "$loop_pid"
  wait "$loop_pid" 2>/dev/null || true
  loop_pid=
}

bare=$(measure)
start_loop
through=$(measure)
stop_loop
start_loop --senders
senders=$(measure)
stop_loop

printf 'bare veth:                       %8.0f Mbit/s\n' "$bare"
printf 'pass-through loop:               %8.0f Mbit/s  (ratio %.3f)\n' "$through" \
  "$(awk -v a="$through" -v b="$bare" 'BEGIN { print a / b }')"
printf 'pass-through loop, send threads: %8.0f Mbit/s  (ratio %.3f)\n' "$senders" \
  "$(awk -v a="$senders" -v b="$bare" 'BEGIN { print a / b }')"
