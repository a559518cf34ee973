#!/usr/bin/env bash
# The whole program on its packet path, run as a user runs it: headless, driven
# by a profile, on the veth of a network namespace, with traffic from a peer
# namespace. Measures, each against its target: TCP and UDP throughput with
# nothing enabled against the bare veth in the same run (TCP pinned to one
# CPU, by the medians of NEAR_BARE_ROUNDS turns, default 3, as for the
# filter's row); TCP, and the
# handshakes of new connections during it, while a filter leaves TCP alone and
# ICMP gets 100 ms each way; the RTT error of 2000 pings 5 ms apart with 10 ms
# latency each way; TCP with everything matched and 1 ms each way, and the
# program's CPU while 100 Mbit/s of TCP pass with 1 ms each way, both against
# main's build measured in the same run (which also gives its figures, beside
# this build's, for the rows before); and the rate accuracy at 1, 10 and
# 100 Mbit/s; beside every RTT figure, the host's own timer wake-up latency
# measured in the same run. Then the same RTT, CPU, throughput and rate with
# precise timing off and on (precise_timing_rows). The load average is printed
# with every figure; exits 1 when any row is off its target. Needs root.
# BUILD_DIR picks the build (default: build/). BASE_BUILD_DIR picks main's
# build for the comparison rows (default: /work/base/build when it holds a
# linkbench); set it empty, or leave it unset where there is none, and those
# rows fail with "no base build": a comparison without its base proves nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/timer_latency.sh"
build=${BUILD_DIR:-$root/build}
program=$build/linkbench
this_program=$program
handshake=$build/bench/lb_handshake
seconds=${SECONDS_PER_RUN:-5}
[[ -x "$program" ]] || { echo "missing $program (build target linkbench first)" >&2; exit 1; }
[[ -x "$handshake" ]] || { echo "missing $handshake (build target lb_handshake first)" >&2; exit 1; }
base_default=
[[ -x /work/base/build/linkbench ]] && base_default=/work/base/build
base_build=${BASE_BUILD_DIR-$base_default}
base_program=
[[ -n "$base_build" && -x "$base_build/linkbench" ]] && base_program=$base_build/linkbench
handshake_port=15201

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
ip netns exec "$host" "$handshake" listen "$tb_host_addr" "$handshake_port" &
index=$(ip netns exec "$host" cat "/sys/class/net/$tb_host_if/ifindex")
sleep 0.5

load() { cut -d' ' -f1 /proc/loadavg; }

# A profile: $1 the rate ("" = unlimited, else "in:out" in bit/s), $2 the
# latency each way in ms ("" = off), $3 the protocol a filter limits the
# simulation to (absent = no filter; 6 = ICMP).
profile() {
  local rates="" rateindex=0 latency=false delay=${2:-0} filter=""
  if [[ -n "$1" ]]; then
    rates="<rates><item><name>bench</name><rate>$1</rate></item></rates>"
    rateindex=1
  fi
  [[ -n "$2" ]] && latency=true
  if [[ -n "${3:-}" ]]; then
    local any="<address><type>3</type><address-1>0.0.0.0</address-1><address-2>0.0.0.0</address-2><mac></mac><groupid>-1</groupid></address><port><type>0</type><items/></port>"
    filter="<filter><enabled>1</enabled><protocol>$3</protocol><vlanid>0</vlanid><source>$any</source><destination>$any</destination></filter>"
  fi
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
$filter
</simulator-profile>
EOF
}

# Starts $program on the host's veth with a profile and waits until it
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
    { echo "$program did not divert $tb_host_if" >&2; cat "$work/program.err" >&2; exit 1; }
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
# TCP with the client and the server on one CPU, for the rows that compare
# the program with the bare veth: spread over CPUs, one run of TCP over a
# veth was 0.6 to 1.7 times the next on a virtual machine of 15 (the
# scheduler's placement, not the path), pinned the runs stayed within 3 %.
near_cpu=${NEAR_BARE_CPU:-$(($(nproc) - 1))}
tcp_pinned() { receiver_mbits -A "$near_cpu,$near_cpu"; }
udp() { receiver_mbits -u -b 0 -l 1400; }

# Reads numbers; prints the value at each share asked for (the nearest rank),
# then the largest, the least and the count.
percentiles() {
  sort -g | awk -v shares="$*" '{ v[NR] = $1 } END {
    n = split(shares, s, " ")
    for (i = 1; i <= n; ++i) { k = int(s[i] * NR + 0.5); if (k < 1) k = 1; printf "%.3f ", v[k] }
    printf "%.3f %.3f %d\n", v[NR], v[1], NR }'
}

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
         $1 == 0 && ($2 in sent) { printf "%.4f\n", ($3 - sent[$2]) * 1000 - 20 }' |
    percentiles 0.50 0.90 0.95 0.99
}

# utime + stime of the program in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$program_pid/stat"; }

# Per cent of one core the program used while 100 Mbit/s of TCP passed, then
# the Mbit/s the receiver got: a transfer that did not run leaves the program
# idle, and its CPU figure means nothing.
cpu_at_100m() {
  ip netns exec "$peer" iperf3 -c "$tb_host_addr" -t $((seconds + 2)) -b 100M -J \
    >"$work/cpu-iperf.json" &
  local client=$!
  sleep 1
  local t0 c0 t1 c1
  t0=$(date +%s.%N) c0=$(cpu_ticks)
  sleep "$seconds"
  t1=$(date +%s.%N) c1=$(cpu_ticks)
  wait "$client" || true
  awk -v c="$((c1 - c0))" -v t0="$t0" -v t1="$t1" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.1f ", 100 * c / hz / (t1 - t0) }'
  jq '.end.sum_received.bits_per_second // 0 | . / 1e6 | floor' "$work/cpu-iperf.json" 2>/dev/null ||
    echo 0
}

# TCP handshakes from the peer to the host: "p50 p90" in ms and the count of
# the 100 asked for that were made.
handshakes() {
  ip netns exec "$peer" "$handshake" connect "$tb_host_addr" "$handshake_port" 100 |
    awk '$1 != "failed" { print $1 / 1000 }' | percentiles 0.5 0.9 |
    awk '{ if ($NF == 0) print "- - 0"; else print $1, $2, $NF }'
}

# A TCP transfer from the peer with handshakes timed while it runs, since a
# new connection waits behind a transfer wherever their frames share a queue:
# "Mbit/s p50 p90 made during", during 1 when the transfer still ran when the
# last handshake was done.
tcp_and_handshakes() {
  ip netns exec "$peer" iperf3 -c "$tb_host_addr" -t $((seconds + 4)) -A "$near_cpu,$near_cpu" -J \
    >"$work/tcp-hs.json" &
  local client=$! during=0 times
  sleep 1
  times=$(handshakes)
  kill -0 "$client" 2>/dev/null && during=1
  wait "$client" || true
  local mbits
  mbits=$(jq '.end.sum_received.bits_per_second // 0 | . / 1e6' "$work/tcp-hs.json" 2>/dev/null) ||
    mbits=0
  echo "${mbits:-0} $times $during"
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
      row "precise on, RTT - 20 ms: p50, p99, max (ms)" "p50 $p50 p99 $p99 max $max; $floors" \
        "p50 < 0.1, p99 < 0.3, max < 1" \
        "$(verdict 'n >= 1990 && a < 0.1 && b < 0.3 && c < 1' n="$count" a="$p50" b="$p99" c="$max")" "$l"
    else
      row "precise off, RTT - 20 ms: p50, p99, max (ms)" "p50 $p50 p99 $p99 max $max; $floors" \
        "p50 < 0.3, p99 <= $timer_floor_p999_ms" \
        "$(verdict 'n >= 1990 && a < 0.3 && b <= f' n="$count" a="$p50" b="$p99" f="$timer_floor_p999_ms")" "$l"
    fi
    row "precise $mode, RTT - 20 ms: min, pings answered" "min $min, $count of 2000" \
      "min >= 0, >= 1990" "$(verdict 'n >= 1990 && m >= 0' n="$count" m="$min")" "$l"
    row "precise $mode, CPU during the pings (% of a core)" "$cpu" "none (info)" INFO "$l"
    start_program "" 1
    l=$(load)
    read -r cpu _ < <(cpu_at_100m) || cpu=0
    stop_program
    if ((precise)); then
      row "precise on, CPU at 100 Mbit/s TCP, 1 ms each way (%)" "$cpu" "none (stated)" INFO "$l"
    else
      row "precise off, CPU at 100 Mbit/s TCP, 1 ms each way (%)" "$cpu" "< 5" \
        "$(verdict 'c < 5' c="$cpu")" "$l"
    fi
    start_program "" ""
    l=$(load); prog_tcp=$(tcp_pinned) || prog_tcp=0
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

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : 0) }'; }
least() { printf '%s\n' "$@" | sort -g | head -1; }

# The bare veth's TCP and the program's with nothing enabled take turns
# NEAR_BARE_ROUNDS times (default 3), pinned (tcp_pinned), and are compared
# by their medians. The filter's rounds below are compared with the same bare
# figures.
near_rounds=${NEAR_BARE_ROUNDS:-3}
bare_tcps=() nothing_tcps=()
nothing_load=$(load)
for ((round = 0; round < near_rounds; ++round)); do
  bare_tcps+=("$(printf %.0f "$(tcp_pinned || echo 0)")")
  start_program "" ""
  nothing_tcps+=("$(printf %.0f "$(tcp_pinned || echo 0)")")
  stop_program
done
bare_tcp=$(median "${bare_tcps[@]}")
row "TCP bare veth (Mbit/s)" "median $bare_tcp (${bare_tcps[*]})" "> 0" \
  "$(verdict 'v > 0' v="${bare_tcp:-0}")" "$nothing_load"
l=$(load); bare_udp=$(udp) || bare_udp=0
row "UDP bare veth (Mbit/s)" "$(printf %.0f "${bare_udp:-0}")" "> 0" \
  "$(verdict 'v > 0' v="${bare_udp:-0}")" "$l"
l=$(load); read -r _ hs50 hs90 hsn during < <(tcp_and_handshakes)
row "TCP handshake during TCP, bare veth (ms)" "p50 $hs50 p90 $hs90 ($hsn of 100)" \
  ">= 95 made during TCP" "$(verdict 'n >= 95 && d == 1' n="$hsn" d="$during" | sed s/PASS/INFO/)" "$l"

# Main's build first, where there is one, as a figure beside this build's.
if [[ -n "$base_program" ]]; then
  program=$base_program
  start_program "" ""
  l=$(load); base_nothing_tcp=$(tcp_pinned) || base_nothing_tcp=0
  stop_program
  program=$this_program
  row "TCP, nothing enabled, main's build (Mbit/s)" \
    "$(printf %.0f "${base_nothing_tcp:-0}") (ratio $(ratio "${base_nothing_tcp:-0}" "${bare_tcp:-0}"))" \
    "-" INFO "$l"
fi
prog_tcp=$(median "${nothing_tcps[@]}")
r=$(ratio "${prog_tcp:-0}" "${bare_tcp:-0}")
row "TCP through the program, nothing enabled (Mbit/s)" \
  "median $prog_tcp (ratio $r; ${nothing_tcps[*]})" "ratio >= 0.9, medians" \
  "$(verdict 'r >= 0.9' r="$r")" "$nothing_load"
start_program "" ""
l=$(load); prog_udp=$(udp) || prog_udp=0
r=$(ratio "${prog_udp:-0}" "${bare_udp:-0}")
row "UDP through the program, nothing enabled (Mbit/s)" \
  "$(printf %.0f "${prog_udp:-0}") (ratio $r)" "> 0" "$(verdict 'r > 0' r="$r")" "$l"
stop_program

# Only ICMP is simulated, with 100 ms each way, and pings 10 ms apart keep
# the program delaying frames while TCP on the same interface, left alone by
# the filter, is measured, and new connections are timed during it: neither
# should slow down or wait. The pings' RTT proves the filter and the latency
# were in force, so the TCP rows cannot pass on a profile that does nothing.
filter_runs() {
  start_program "" 100 6
  ip netns exec "$peer" ping -n -q -i 0.01 "$tb_host_addr" >"$work/ping-other.txt" 2>&1 &
  local pinger=$!
  sleep 0.5
  filter_load=$(load)
  read -r left_tcp hs50 hs90 hsn during < <(tcp_and_handshakes)
  kill -INT "$pinger" 2>/dev/null || true
  wait "$pinger" 2>/dev/null || true
  read -r icmp_min icmp_sent icmp_got < <(awk '/packets transmitted/ { s = $1; n = $4 }
    /^rtt/ { split($4, r, "/"); m = r[1] } END { printf "%s %d %d\n", (m == "" ? "-" : m), s, n }' \
    "$work/ping-other.txt")
  stop_program
}
# verdict of the pings: the filter and the latency were in force
pings_in_force() {
  verdict 's >= 100 && n >= 0.9 * s && m >= 199.5' s="$icmp_sent" n="$icmp_got" m="$icmp_min"
}
if [[ -n "$base_program" ]]; then
  program=$base_program
  filter_runs
  program=$this_program
  row "TCP the filter leaves alone, main's build (Mbit/s)" \
    "$(printf %.0f "${left_tcp:-0}") (ratio $(ratio "${left_tcp:-0}" "${bare_tcp:-0}"))" "-" \
    "$(pings_in_force | sed s/PASS/INFO/)" "$filter_load"
  row "  its handshake, main's build (ms)" "p50 $hs50 p90 $hs90 ($hsn of 100)" "-" \
    "$(verdict 'n >= 95 && d == 1' n="$hsn" d="$during" | sed s/PASS/INFO/)" "$filter_load"
fi
# As many rounds as the bare figures, each with its own pings, which must
# show the filter and the latency in force in every round.
left_tcps=() left_hs50s=() left_hs90s=() left_made=() left_icmp=() made_all=1 pings_all=PASS
left_load=$(load)
for ((round = 0; round < near_rounds; ++round)); do
  filter_runs
  left_tcps+=("$(printf %.0f "${left_tcp:-0}")") left_hs50s+=("$hs50") left_hs90s+=("$hs90")
  left_made+=("$hsn") left_icmp+=("$icmp_min ($icmp_got of $icmp_sent)")
  ((hsn >= 95 && during == 1)) || made_all=0
  [[ $(pings_in_force) == PASS ]] || pings_all=FAIL
done
left_median=$(median "${left_tcps[@]}")
r=$(ratio "$left_median" "${bare_tcp:-0}")
row "TCP the filter leaves alone (Mbit/s)" "median $left_median (ratio $r; ${left_tcps[*]})" \
  "ratio >= 0.9, medians" "$(verdict 'r >= 0.9' r="$r")" "$left_load"
hs50=$(median "${left_hs50s[@]}")
row "  its handshake, during that TCP (ms)" \
  "p50 median $hs50 (${left_hs50s[*]}); p90 ${left_hs90s[*]}; made ${left_made[*]} of 100" \
  "p50 < 0.5, >= 95 made during TCP" \
  "$(verdict 'm == 1 && p < 0.5' m="$made_all" p="$hs50")" "$left_load"
row "  meanwhile ICMP, 100 ms each way: ping RTT (ms)" "min ${left_icmp[*]}" \
  "min >= 199.5, >= 90 % answered" "$pings_all" "$left_load"

timer_row timer_info 20
sleep_floor_row timer_info 20 5000
floors="$timer_floor; $sleep_floor"
start_program "" 10
l=$(load); read -r p50 p90 p95 p99 max min count < <(rtt_errors) || count=0
row "RTT - 20 ms, 10 ms each way: pings answered" "$count of 2000" ">= 1990" \
  "$(verdict 'n >= 1990' n="$count")" "$l"
row "RTT - 20 ms, 10 ms each way: p50 (ms)" "p50 $p50 p90 $p90 p95 $p95; $floors" "p50 < 0.2" \
  "$(verdict 'n >= 1990 && p < 0.2' n="$count" p="$p50")" "$l"
row "RTT - 20 ms, 10 ms each way: p99, max, min (ms)" "p99 $p99 max $max min $min; $floors" \
  "p99 < 1, min >= 0" "$(verdict 'n >= 1990 && p < 1 && m >= 0' n="$count" p="$p99" m="$min")" "$l"
stop_program

# Everything matched, 1 ms each way: TCP as fast as it goes, then the CPU at
# 100 Mbit/s, main's build and this one taking turns, ONE_MS_ROUNDS times
# each (default 3), compared by their medians: one run of each can differ
# twofold on a busy machine. Without main's build the comparison rows fail:
# there is nothing to compare.
one_ms_runs() {
  start_program "" 1
  l=$(load); one_ms_tcp=$(tcp) || one_ms_tcp=0
  one_ms_tcp=${one_ms_tcp:-0}
  read -r one_ms_cpu one_ms_rate < <(cpu_at_100m) || true
  one_ms_cpu=${one_ms_cpu:-0} one_ms_rate=${one_ms_rate:-0}
  stop_program
}
rounds=${ONE_MS_ROUNDS:-3}
base_tcps=() base_cpus=() base_rates=() tcps=() cpus=() rates=()
one_ms_load=$(load)
for ((round = 0; round < rounds; ++round)); do
  if [[ -n "$base_program" ]]; then
    program=$base_program
    one_ms_runs
    program=$this_program
    base_tcps+=("$(printf %.0f "$one_ms_tcp")") base_cpus+=("$one_ms_cpu") base_rates+=("$one_ms_rate")
  fi
  one_ms_runs
  tcps+=("$(printf %.0f "$one_ms_tcp")") cpus+=("$one_ms_cpu") rates+=("$one_ms_rate")
done
base_tcp=0 base_cpu=0 base_rate=0
if [[ -n "$base_program" ]]; then
  base_tcp=$(median "${base_tcps[@]}") base_cpu=$(median "${base_cpus[@]}")
  base_rate=$(least "${base_rates[@]}")
  row "TCP, 1 ms each way, main's build (Mbit/s)" \
    "median $base_tcp (${base_tcps[*]})" "> 0" "$(verdict 'v > 0' v="$base_tcp")" "$one_ms_load"
  row "CPU at 100 Mbit/s TCP, 1 ms each way, main's build" \
    "median $base_cpu % (${base_cpus[*]})" ">= 95 Mbit/s passed" \
    "$(verdict 'r >= 95' r="$base_rate" | sed s/PASS/INFO/)" "$one_ms_load"
else
  row "TCP, 1 ms each way, main's build (Mbit/s)" "no base build" "main's build" "FAIL" "$(load)"
  echo "no base build (BASE_BUILD_DIR='${BASE_BUILD_DIR-}', no linkbench there):" \
    "the comparison rows fail" >&2
fi
tcp_median=$(median "${tcps[@]}") cpu_median=$(median "${cpus[@]}") rate_least=$(least "${rates[@]}")
r=$(ratio "$tcp_median" "$base_tcp")
against="$r x main's"
[[ -n "$base_program" ]] || against="no base build"
row "TCP, everything matched, 1 ms each way (Mbit/s)" \
  "median $tcp_median ($against; ${tcps[*]})" ">= 2 x main's, medians" \
  "$(verdict 'b > 0 && r >= 2' b="$base_tcp" r="$r")" "$(load)"
row "CPU at 100 Mbit/s TCP, 1 ms each way (% of a core)" \
  "median $cpu_median (${cpus[*]}); main's $base_cpu" \
  "< 5, <= main's / 2, >= 95 Mbit/s" \
  "$(verdict 'p >= 95 && q >= 95 && c < 5 && b > 0 && c <= b / 2' c="$cpu_median" b="$base_cpu" \
    p="$rate_least" q="$base_rate")" \
  "$(load)"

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
