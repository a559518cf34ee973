#!/usr/bin/env bash
# The whole program on its packet path, run as a user runs it: headless, driven
# by a profile, on the veth of a network namespace, with traffic from a peer
# namespace. Measures, each against its target: TCP and UDP throughput with
# nothing enabled against the bare veth in the same run; the RTT error of 2000
# pings 5 ms apart with 10 ms latency each way; the program's CPU while
# 100 Mbit/s of TCP pass with 1 ms each way; and the rate accuracy at 1, 10 and
# 100 Mbit/s; beside every RTT figure, the host's own timer wake-up latency
# measured in the same run. Then the same RTT, CPU, throughput and rate with
# precise timing off and on (precise_timing_rows). The load average is printed
# with every figure; exits 1 when any row is off its target. Needs root.
# BUILD_DIR picks the build (default: build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/timer_latency.sh"
build=${BUILD_DIR:-$root/build}
program=$build/linkbench
seconds=${SECONDS_PER_RUN:-5}
[[ -x "$program" ]] || { echo "missing $program (build target linkbench first)" >&2; exit 1; }

# The two-host test bed: the program's host and a peer, one veth between them.
tb_tag=pp$$
source "$root/bench/testbed.sh"
cleanup() {
  [[ -f "$tb_work/iperf.pid" ]] && kill "$(cat "$tb_work/iperf.pid")" 2>/dev/null
  [[ -n "${program_pid:-}" ]] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  tb_cleanup
}
trap cleanup EXIT

tb_two_hosts
host=$tb_host peer=$tb_peer work=$tb_work
ip netns exec "$host" iperf3 -s -D -J -B "$tb_host_addr" --pidfile "$work/iperf.pid" >/dev/null
index=$(ip netns exec "$host" cat "/sys/class/net/$tb_host_if/ifindex")
sleep 0.5

load() { cut -d' ' -f1 /proc/loadavg; }

# A profile: $1 the rate ("" = unlimited, else "in:out" in bit/s), $2 the
# latency each way in ms ("" = off).
profile() {
  local rates="" rateindex=0 latency=false delay=${2:-0}
  if [[ -n "$1" ]]; then
    rates="<rates><item><name>bench</name><rate>$1</rate></item></rates>"
    rateindex=1
  fi
  [[ -n "$2" ]] && latency=true
  cat <<EOF
<?xml version="1.0" encoding="utf-8"?>
<simulator-profile>
<general>$rates<direction>2</direction><rateindex>$rateindex</rateindex><cardindex>0</cardindex></general>
<latency><enabled>$latency</enabled><type>0</type><delayfrom>$delay</delayfrom><delayto>$delay</delayto><impact>100</impact><correlation>0</correlation></latency>
<loss><enabled>false</enabled><impact>1</impact><type>0</type><burstlo>1</burstlo><bursthi>1</bursthi></loss>
<duplication><enabled>false</enabled><impact>1</impact><type>0</type></duplication>
<reordering><enabled>false</enabled><impact>1</impact><gap>1</gap></reordering>
<corruption><enabled>false</enabled><impact>1</impact><type>0</type><berval></berval><time>0</time></corruption>
<blocking><enabled>false</enabled><portlist></portlist></blocking>
</simulator-profile>
EOF
}

# Starts the program on the host's veth with a profile and waits until it
# diverts the interface.
start_program() {
  local home=$work/home
  rm -rf "$home"
  mkdir -p "$home/config/Corvane" "$home/run"
  chmod 700 "$home/run"
  # precise=1 in the caller's environment switches precise timing on.
  printf '[Global]\nPreciseTiming=%d\n' "${precise:-0}" >"$home/config/Corvane/Corvane Linkbench.conf"
  profile "$@" >"$work/profile.xml"
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin QT_QPA_PLATFORM=offscreen HOME="$home" \
    XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" TMPDIR="$home" \
    ip netns exec "$host" "$program" /hide /runtime:600 "$work/profile.xml" \
    2>"$work/program.err" &
  program_pid=$!
  for _ in $(seq 100); do
    ip -n "$host" link show "lbw$index" >/dev/null 2>&1 && break
    sleep 0.05
  done
  ip -n "$host" link show "lbw$index" >/dev/null 2>&1 ||
    { echo "the program did not divert $tb_host_if" >&2; cat "$work/program.err" >&2; exit 1; }
  sleep 0.5
}
stop_program() {
  kill "$program_pid" 2>/dev/null ||
    { echo "the program ended early:" >&2; cat "$work/program.err" >&2; exit 1; }
  wait "$program_pid" 2>/dev/null || true
  program_pid=
  sleep 0.2
}

# Receiver throughput in Mbit/s from the peer to the host; extra iperf3
# options follow.
receiver_mbits() {
  ip netns exec "$peer" iperf3 -c "$tb_host_addr" -t "$seconds" -J "$@" |
    jq '.end.sum_received.bits_per_second // .end.sum.bits_per_second | . / 1e6'
}
tcp() { receiver_mbits; }
udp() { receiver_mbits -u -b 0 -l 1400; }

# RTT minus 20 ms for 2000 pings 5 ms apart: p50 p90 p95 p99 max min (ms),
# then the count. ping prints a 20 ms RTT to a tenth of a millisecond only, so
# the times are the kernel's, taken on the peer's veth as each request left
# and its reply came back.
rtt_errors() {
  ip netns exec "$peer" dumpcap -q -i "$tb_peer_if" -f icmp -w "$work/ping.pcapng" 2>/dev/null &
  local capture=$!
  sleep 1
  ip netns exec "$peer" ping -n -q -i 0.005 -c 2000 -W 1 "$tb_host_addr" >/dev/null || true
  sleep 0.5
  kill -INT "$capture" 2>/dev/null || true
  wait "$capture" || true
  tshark -r "$work/ping.pcapng" -T fields -e icmp.type -e icmp.seq -e frame.time_epoch 2>/dev/null |
    awk '$1 == 8 { sent[$2] = $3 }
         $1 == 0 && ($2 in sent) { printf "%.4f\n", ($3 - sent[$2]) * 1000 - 20 }' | sort -g |
    awk '{ v[NR] = $1 } END {
      split("0.50 0.90 0.95 0.99", s, " ")
      for (i = 1; i <= 4; ++i) { k = int(s[i] * NR + 0.5); if (k < 1) k = 1; printf "%.3f ", v[k] }
      printf "%.3f %.3f %d\n", v[NR], v[1], NR }'
}

# utime + stime of the program in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$program_pid/stat"; }

# Per cent of one core the program used while 100 Mbit/s of TCP passed.
cpu_at_100m() {
  ip netns exec "$peer" iperf3 -c "$tb_host_addr" -t $((seconds + 2)) -b 100M >/dev/null &
  local client=$!
  sleep 1
  local t0 c0 t1 c1
  t0=$(date +%s.%N) c0=$(cpu_ticks)
  sleep "$seconds"
  t1=$(date +%s.%N) c1=$(cpu_ticks)
  wait "$client"
  awk -v c="$((c1 - c0))" -v t0="$t0" -v t1="$t1" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.1f", 100 * c / hz / (t1 - t0) }'
}

# Achieved / configured for a UDP stream offered at 1.5 times the rate, from
# what the receiver got per second after the first two (the bucket fills while
# the link is idle, and that burst is no part of the steady rate) and before the
# last, which holds the queue draining after the sender stopped. The shaper
# counts whole frames, iperf3 reports payload: 1400 bytes of payload are 1442
# bytes on the wire (UDP 8, IPv4 20, Ethernet 14).
rate_ratio() {
  local bits=$1 payload
  payload=$(ip netns exec "$peer" iperf3 -c "$tb_host_addr" -t $((seconds + 2)) -u -l 1400 \
    -b $((bits * 3 / 2)) --get-server-output -J |
    jq '.server_output_json.intervals[2:-1] | (map(.sum.bytes) | add) * 8 /
        (map(.sum.seconds) | add)')
  awk -v p="$payload" -v r="$bits" 'BEGIN { printf "%.4f", p * 1442 / 1400 / r }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }

# Every row carries its target and PASS or FAIL; a figure that did not come
# (a run that failed, a capture that recorded nothing) reads as 0 and fails.
declare -a rows
failed=0
# row what measured target status load
row() {
  rows+=("$(printf '| %-52s | %-34s | %-30s | %-6s | %5s |' "$1" "$2" "$3" "$4" "$5")")
  [[ $4 == PASS || $4 == INFO ]] || failed=$((failed + 1))
}
# The timer's row, with the load of the RTT rows it stands beside.
timer_info() { row "$1" "$2" "$3" "$4" "$(load)"; }
# verdict condition name=value...: PASS when the awk condition holds.
verdict() {
  local condition=$1
  shift
  local vars=() kv
  for kv in "$@"; do vars+=(-v "${kv%%=*}=${kv#*=}"); done
  awk "${vars[@]}" "BEGIN { print ($condition) ? \"PASS\" : \"FAIL\" }"
}

# Precise timing off and on, each with 10 ms each way and 2000 pings as above:
# the RTT error against the targets (on: p50 < 0.1, p99 < 0.3, max < 1 ms;
# off: p50 < 0.3, p99 no more than the host's p99.9 wake-up latency of this
# run; never early in both), the program's CPU meanwhile, at 100 Mbit/s of TCP
# with 1 ms each way (off: < 5 % of a core; on: stated), TCP with nothing
# enabled against the bare veth, and the rate accuracy at 10 Mbit/s.
precise_timing_rows() {
  local precise mode l p50 p90 p95 p99 max min count t0 c0 cpu rate
  for precise in 0 1; do
    mode=$( ((precise)) && echo on || echo off)
    start_program "" 10
    l=$(load) t0=$(date +%s.%N) c0=$(cpu_ticks)
    read -r p50 p90 p95 p99 max min count < <(rtt_errors) || count=0
    cpu=$(awk -v c="$(($(cpu_ticks) - c0))" -v t0="$t0" -v t1="$(date +%s.%N)" \
      -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", 100 * c / hz / (t1 - t0) }')
    stop_program
    if ((precise)); then
      row "precise on, RTT - 20 ms: p50, p99, max (ms)" "p50 $p50 p99 $p99 max $max; $timer_floor" \
        "p50 < 0.1, p99 < 0.3, max < 1" \
        "$(verdict 'n >= 1990 && a < 0.1 && b < 0.3 && c < 1' n="$count" a="$p50" b="$p99" c="$max")" "$l"
    else
      row "precise off, RTT - 20 ms: p50, p99, max (ms)" "p50 $p50 p99 $p99 max $max; $timer_floor" \
        "p50 < 0.3, p99 <= $timer_floor_p999_ms" \
        "$(verdict 'n >= 1990 && a < 0.3 && b <= f' n="$count" a="$p50" b="$p99" f="$timer_floor_p999_ms")" "$l"
    fi
    row "precise $mode, RTT - 20 ms: min, pings answered" "min $min, $count of 2000" \
      "min >= 0, >= 1990" "$(verdict 'n >= 1990 && m >= 0' n="$count" m="$min")" "$l"
    row "precise $mode, CPU during the pings (% of a core)" "$cpu" "none (info)" INFO "$l"
    start_program "" 1
    l=$(load); cpu=$(cpu_at_100m)
    stop_program
    if ((precise)); then
      row "precise on, CPU at 100 Mbit/s TCP, 1 ms each way (%)" "$cpu" "none (stated)" INFO "$l"
    else
      row "precise off, CPU at 100 Mbit/s TCP, 1 ms each way (%)" "$cpu" "< 5" \
        "$(verdict 'c < 5' c="$cpu")" "$l"
    fi
    start_program "" ""
    l=$(load); prog_tcp=$(tcp) || prog_tcp=0
    stop_program
    row "precise $mode, TCP nothing enabled (Mbit/s)" \
      "$(printf %.0f "${prog_tcp:-0}") (ratio $(ratio "${prog_tcp:-0}" "${bare_tcp:-0}"))" \
      "none (info)" INFO "$l"
    start_program 10000000:10000000 ""
    l=$(load); rate=$(rate_ratio 10000000)
    stop_program
    row "precise $mode, rate accuracy at 10 Mbit/s" "$rate" "within 1 %" \
      "$(verdict 'r >= 0.99 && r <= 1.01' r="$rate")" "$l"
  done
}

l=$(load); bare_tcp=$(tcp) || bare_tcp=0
row "TCP bare veth (Mbit/s)" "$(printf %.0f "${bare_tcp:-0}")" "> 0" \
  "$(verdict 'v > 0' v="${bare_tcp:-0}")" "$l"
l=$(load); bare_udp=$(udp) || bare_udp=0
row "UDP bare veth (Mbit/s)" "$(printf %.0f "${bare_udp:-0}")" "> 0" \
  "$(verdict 'v > 0' v="${bare_udp:-0}")" "$l"

start_program "" ""
l=$(load); prog_tcp=$(tcp) || prog_tcp=0
r=$(ratio "${prog_tcp:-0}" "${bare_tcp:-0}")
row "TCP through the program, nothing enabled (Mbit/s)" \
  "$(printf %.0f "${prog_tcp:-0}") (ratio $r)" "ratio >= 0.30" "$(verdict 'r >= 0.30' r="$r")" "$l"
l=$(load); prog_udp=$(udp) || prog_udp=0
r=$(ratio "${prog_udp:-0}" "${bare_udp:-0}")
row "UDP through the program, nothing enabled (Mbit/s)" \
  "$(printf %.0f "${prog_udp:-0}") (ratio $r)" "> 0" "$(verdict 'r > 0' r="$r")" "$l"
stop_program

timer_row timer_info 20
start_program "" 10
l=$(load); read -r p50 p90 p95 p99 max min count < <(rtt_errors) || count=0
row "RTT - 20 ms, 10 ms each way: pings answered" "$count of 2000" ">= 1990" \
  "$(verdict 'n >= 1990' n="$count")" "$l"
row "RTT - 20 ms, 10 ms each way: p50 (ms)" "p50 $p50 p90 $p90 p95 $p95; $timer_floor" "p50 < 0.2" \
  "$(verdict 'n >= 1990 && p < 0.2' n="$count" p="$p50")" "$l"
row "RTT - 20 ms, 10 ms each way: p99, max, min (ms)" "p99 $p99 max $max min $min; $timer_floor" \
  "p99 < 1, min >= 0" "$(verdict 'n >= 1990 && p < 1 && m >= 0' n="$count" p="$p99" m="$min")" "$l"
stop_program

start_program "" 1
l=$(load); cpu=$(cpu_at_100m)
row "CPU at 100 Mbit/s TCP, 1 ms each way (% of a core)" "$cpu" "< 5" \
  "$(verdict 'c < 5' c="$cpu")" "$l"
stop_program

for bits in 1000000 10000000 100000000; do
  start_program "$bits:$bits" ""
  l=$(load); r=$(rate_ratio "$bits")
  row "Rate accuracy at $((bits / 1000000)) Mbit/s (achieved / set)" "$r" "within 1 %" \
    "$(verdict 'r >= 0.99 && r <= 1.01' r="$r")" "$l"
  stop_program
done

precise_timing_rows

printf '| %-52s | %-34s | %-30s | %-6s | %5s |\n' "what" "measured" "target" "result" "load"
printf '|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..54})" "$(printf -- '-%.0s' {1..36})" \
  "$(printf -- '-%.0s' {1..32})" "--------" "-------"
printf '%s\n' "${rows[@]}"
if ((failed)); then
  echo "$failed row(s) off target"
  exit 1
fi
echo "all rows on target"
