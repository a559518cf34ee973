#!/usr/bin/env bash
# Shows what the program does without a display: builds a two-host test
# network of network namespaces joined by a veth pair, runs linkbench hidden on
# the "host" end with an example profile, drives ping and iperf3 through it
# from the "peer", prints each setting beside what was measured, and removes
# the test network again. Needs root (namespaces) and a built program.
#
#   sudo ./scripts/demo.sh [profile.xml]    default: the lossy 3G example
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program="$root/build/linkbench"
profile=${1:-"$root/examples/preset-3g-lossy-conditions.xml"}

[[ $(id -u) -eq 0 ]] || { echo "demo.sh: needs root to build a test network" >&2; exit 1; }
[[ -x "$program" ]] || { echo "demo.sh: build first: $root/scripts/build.sh" >&2; exit 1; }
[[ -r "$profile" ]] || { echo "demo.sh: cannot read the profile $profile" >&2; exit 1; }

# The test network, the program's private settings folder and their removal
# are shared with the benchmarks (bench/testbed.sh).
tb_tag="lbd$$"
source "$root/bench/testbed.sh"
trap tb_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

in_host() { ip netns exec "$tb_host" "$@"; }
in_peer() { ip netns exec "$tb_peer" "$@"; }

# "avg loss%" of a ping run from the peer.
ping_figures() {
  in_peer ping -n -q -c "$1" -i "$2" -W 3 "$host_addr" |
    awk -F'[ /%,]+' '/packet loss/ { for (i = 1; i <= NF; ++i) if ($i == "packet") loss = $(i - 1) }
                     /^rtt/ { avg = $8 } END { printf "%s %.1f\n", avg == "" ? "-" : avg, loss }'
}

# Received UDP rate in kbit/s; "reverse" measures host to peer.
udp_rate() {
  local reverse=()
  [[ "$1" == reverse ]] && reverse=(-R)
  in_peer iperf3 -c "$host_addr" -u -b "$2" -l 1200 -t "${UDP_SECONDS:-10}" -f k "${reverse[@]}" 2>/dev/null |
    awk '/receiver/ { for (i = 1; i <= NF; ++i) if ($i == "Kbits/sec") print $(i - 1) }'
}

setting() { sed -n "s:.*<$2>\(.*\)</$2>.*:\1:p" <<<"$(sed -n "/<$1>/,/<\/$1>/p" "$profile")" | head -1; }

rate_text=$(setting rates rate)
rate_in=${rate_text%%:*} rate_out=${rate_text##*:}
delay=$(setting latency delayfrom)
[[ $(setting latency enabled) == true ]] || delay=0
loss_impact=$(setting loss impact)
[[ $(setting loss enabled) == true ]] || loss_impact=0

echo "Building a test network ($tb_tag-h, $tb_tag-p) ..."
tb_two_hosts
host_addr=$tb_host_addr
read -r bare_rtt _ < <(ping_figures 10 0.1)

echo "Starting linkbench hidden with $(basename "$profile") ..."
tb_program=$program
tb_start "$tb_host" "$profile" || exit 1

echo "Measuring (about 40 seconds) ..."
read -r rtt ping_loss < <(ping_figures 300 0.05)
in_host iperf3 -s -D --logfile "$tb_work/iperf3.log"
sleep 0.3
in_rate=$(udp_rate forward "$((rate_in * 2))")
out_rate=$(udp_rate reverse "$((rate_out * 2))")

tb_stop

each_way_loss=$(awk -v i="$loss_impact" 'BEGIN { printf "%.1f", i / 10 }')
ping_expected=$(awk -v i="$loss_impact" 'BEGIN { p = i / 1000; printf "%.1f", (1 - (1 - p) ^ 2) * 100 }')
added=$(awk -v r="$rtt" -v b="$bare_rtt" 'BEGIN { if (r == "-") print "-"; else printf "%.1f", r - b }')

printf '\n%-34s %14s %14s\n' "setting" "configured" "measured"
printf '%-34s %14s %14s\n' "latency, added to ping RTT (ms)" "$((delay * 2))" "$added"
printf '%-34s %14s %14s\n' "loss of ping round trips (%)" "$ping_expected" "$ping_loss"
printf '%-34s %14s %14s\n' "  (loss each way, %)" "$each_way_loss" ""
printf '%-34s %14s %14s\n' "rate to the host, UDP (kbit/s)" "$((rate_in / 1000))" "${in_rate:--}"
printf '%-34s %14s %14s\n' "rate from the host, UDP (kbit/s)" "$((rate_out / 1000))" "${out_rate:--}"
printf '\nUDP rates are the payload the receiver got: they include the loss, and the limit\n'
printf 'also counts the headers of each frame (about 3 %% of a 1242-byte frame).\n'
echo "To see the window instead, run $program from a desktop session"
echo "(or from a remote one over ssh with X forwarding: ssh -X)."
