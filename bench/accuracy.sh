#!/usr/bin/env bash
# Accuracy report: how closely the impairments linkbench applies to real
# traffic match what a profile asks for. Builds a namespace test bed
# (bench/testbed.sh), runs the program headless with one generated profile per
# figure, measures with ping, iperf3 and tshark, prints one row per figure with
# its target and PASS/FAIL, and exits 1 when any row fails (2 when the test
# bed or the program could not be set up). Needs root and a built program.
#
#   bench/accuracy.sh [--quick] [--only SECTIONS] [--rates BITS,...]
#     --quick   a subset, about three minutes
#     --only    some of: latency,rate,loss,impair,block,filter,scenario,bridge
#     --rates   the single rates to shape at, bit/s (default 64 kbit/s to
#               100 Mbit/s and a dual rate)
#
# Shares are judged with the 99 % Wilson interval around the measured share
# (the configured share must lie inside it); where losses come in bursts the
# trials are not independent, so the interval is widened by the burst design
# effect E[L^2]/E[L]. Percentage impairments other than loss pick a packet
# with probability impact/999 (a draw of 1..999), which is the configured value
# the rows compare with. A figure taken from ping replies (latency, filter,
# bridge) fails its row when fewer than 95 % of the pings answered, and has
# the host's own timer wake-up latency of the run beside it (p99 and p99.9,
# bench/timer_latency.sh): the floor no sleeping thread here gets under. Rates
# are judged within 2 %, below 1 Mbit/s within 5 %.
set -euo pipefail
quick=0 sections="latency rate loss impair block filter scenario bridge"
rates="64000 1000000 10000000 100000000" dual=true
while (($#)); do
  case $1 in
    --quick) quick=1 ;;
    --only) sections=${2//,/ } && shift ;;
    --rates) rates=${2//,/ } dual=false && shift ;;
    -h | --help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "accuracy.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
want() { [[ " $sections " == *" $1 "* ]]; }

here=$(cd "$(dirname "$0")" && pwd)
source "$here/testbed.sh"
source "$here/timer_latency.sh"
source "$here/accuracy_scenario.sh"

[[ $(id -u) -eq 0 ]] || { echo "accuracy.sh: needs root to build a test network" >&2; exit 2; }
[[ -x "$tb_program" ]] || { echo "accuracy.sh: build first: $tb_root/scripts/build.sh" >&2; exit 2; }
if want scenario && [[ ! -x "$scenario_trace_program" ]]; then
  echo "accuracy.sh: build first: $tb_root/scripts/build.sh (no $scenario_trace_program)" >&2
  exit 2
fi
for tool in ping iperf3 tshark awk ip; do
  command -v "$tool" >/dev/null || { echo "accuracy.sh: $tool is missing" >&2; exit 2; }
done

trap tb_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

started=$(date +%s)
load_before=$(uptime | sed 's/.*load average: //')
rows=()
failed=0

# row figure configured measured target status [beside]
row() {
  rows+=("$(printf '%-46s %12s %16s %-26s %-4s %s' "$1" "$2" "$3" "$4" "$5" "${6:-}")")
  [[ "$5" == FAIL ]] && failed=$((failed + 1))
  printf '  %-46s %12s %16s %-26s %-4s %s\n' "$1" "$2" "$3" "$4" "$5" "${6:-}" >&2
}
# A row of a figure taken from RTTs, with the host's own timer wake-up latency
# of this run beside it: what no sleeping thread on this machine can beat.
latency_row() { row "$@" "${timer_floor:-}"; }
note() { echo "-- $*" >&2; }
# The host timer's row: no set value, a target only on its sample count.
timer_info() { row "$1" "-" "$2" "$3" "$4"; }
calc() { awk "BEGIN { $1 }"; }
# A figure taken from the replies that came rests on them: fewer than 95 % of
# the pings sent answered leaves it unfounded, and its row fails.
enough() { calc "print ($1 >= 0.95 * $2) ? 1 : 0"; }

# --- measuring helpers -------------------------------------------------------

# ping from a namespace; prints "seq rtt" per reply to the first count
# requests (duplicates included, marked with a third field "dup"). The deadline
# keeps a reply that never comes (or comes corrupted) from holding the run;
# with it ping sends on until it has count replies, hence the cut at count.
ping_lines() {
  local ns=$1 to=$2 count=$3 interval=$4
  shift 4
  local deadline
  deadline=$(calc "printf \"%d\", $count * $interval * 1.3 + 4")
  ip netns exec "$ns" ping -n -c "$count" -i "$interval" -w "$deadline" -W 2 "$@" "$to" 2>/dev/null |
    awk '/icmp_seq=/ { for (i = 1; i <= NF; ++i) { if ($i ~ /^icmp_seq=/) s = substr($i, 10)
                                                   if ($i ~ /^time=/) t = substr($i, 6) }
                       if (s + 0 <= n + 0) print s, t, (/DUP!/ ? "dup" : "") }' n="$count" || true
}

# Like ping_lines, but the RTT of each reply comes from a capture on the
# pinging side's veth (tshark's response time, microseconds): ping itself
# prints whole milliseconds from 100 ms up, too coarse for a 1 ms target.
ping_rtts() {
  local ns=$1 to=$2 count=$3 interval=$4 iface pcap=$tb_work/rtt.pcap pid i
  shift 4
  if [[ $ns == "$tb_peer" ]]; then iface=$tb_peer_if; else iface=$tb_sidea_if; fi
  rm -f "$pcap"
  chmod 755 "$tb_work"
  ip netns exec "$ns" tshark -i "$iface" -f icmp -w "$pcap" -q 2>/dev/null &
  pid=$!
  for i in $(seq 50); do [[ -s "$pcap" ]] && break; sleep 0.1; done
  sleep 0.5
  ping_lines "$ns" "$to" "$count" "$interval" "$@" >/dev/null
  sleep 0.5
  kill -INT "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  tshark -r "$pcap" -Y "icmp.type == 0" -T fields -e icmp.seq -e icmp.resptime 2>/dev/null |
    awk -v n="$count" '$2 != "" && $1 + 0 <= n + 0 { print $1, $2 }'
}

# Median and 99th percentile RTT in ms of an unimpaired path, the base the
# added delay is taken from, and the number of replies of 300 pings.
bare_rtt() {
  ping_rtts "$1" "$2" 300 0.01 | awk '{ print $2 }' | stats | awk '{ print $6, $7, $1 }'
}

# Reads numbers; prints "n mean sd min max p50 p99".
stats() {
  sort -g | awk '{ v[NR] = $1; s += $1; q += $1 * $1 }
    END { n = NR; if (!n) { print "0 0 0 0 0 0 0"; exit }
          m = s / n; var = n > 1 ? (q - n * m * m) / (n - 1) : 0; if (var < 0) var = 0
          i50 = int(0.5 * n + 0.999999); i99 = int(0.99 * n + 0.999999)
          printf "%d %.3f %.3f %.3f %.3f %.3f %.3f\n", n, m, sqrt(var), v[1], v[n], v[i50], v[i99] }'
}

# wilson k n [design-effect] -> "lo hi" as shares, 99 %.
wilson() {
  awk -v k="$1" -v n="$2" -v d="${3:-1}" 'BEGIN { z = 2.5758; ne = n / d; p = k / n
    c = (p + z * z / (2 * ne)) / (1 + z * z / ne)
    h = z * sqrt(p * (1 - p) / ne + z * z / (4 * ne * ne)) / (1 + z * z / ne)
    lo = c - h; if (lo < 0) lo = 0; hi = c + h; if (hi > 1) hi = 1
    printf "%.5f %.5f\n", lo, hi }'
}

# share_row figure configured-share k n [design-effect]
share_row() {
  local lo hi status
  read -r lo hi < <(wilson "$3" "$4" "${5:-1}")
  status=$(calc "print ($2 >= $lo && $2 <= $hi) ? \"PASS\" : \"FAIL\"")
  row "$1" "$(calc "printf \"%.2f %%\", $2 * 100")" \
    "$(calc "printf \"%.2f %%\", $3 / $4 * 100")" \
    "$(calc "printf \"%.2f..%.2f %% n=%d\", $lo * 100, $hi * 100, $4")" "$status"
}

profile() { tb_profile "$tb_work/profile.xml" "$@"; }
start_host() { tb_start "$tb_host" "$tb_work/profile.xml"; }

# --- latency -----------------------------------------------------------------

# Fixed delay d ms each way: RTT - bare RTT against 2 d.
fixed_latency() {
  local d=$1 count=$2 interval=$3 n p50 p99
  profile lat=0:"$d":"$d":0 dir=2
  start_host
  read -r n _ _ _ _ p50 p99 < <(ping_rtts "$tb_peer" "$tb_host_addr" "$count" "$interval" |
    awk -v b="$bare" -v d="$d" '{ e = $2 - b - 2 * d; print e < 0 ? -e : e }' | stats)
  tb_stop
  local ok
  ok=$(enough "$n" "$count")
  latency_row "latency ${d} ms each way: p50 |RTT-bare-2d|" "0 ms" "$p50 ms" "< 1 ms" \
    "$(calc "print ($ok && $p50 < 1) ? \"PASS\" : \"FAIL\"")"
  latency_row "latency ${d} ms each way: p99 |RTT-bare-2d|" "0 ms" "$p99 ms" "< 1 ms (n=$n of $count)" \
    "$(calc "print ($ok && $p99 < 1) ? \"PASS\" : \"FAIL\"")"
}

# Random 100..500 ms, one crossing (incoming only), pings spaced more than the
# range apart so that no packet waits behind an earlier, longer one (the
# latency queue releases in arrival order). Draws are 100..499: mean 299.5,
# standard deviation 115.5; with correlation c each delay is c parts the last
# one, which keeps the mean and shrinks the deviation by sqrt((1-c)/(1+c)).
random_latency() {
  local corr=$1 count=$2 n mean sd min max
  profile lat=1:100:500:"$corr" dir=0
  start_host
  read -r n mean sd min max _ _ < <(ping_rtts "$tb_peer" "$tb_host_addr" "$count" 0.42 |
    awk -v b="$bare" '{ print $2 - b }' | stats)
  tb_stop
  local c want_sd mean_tol sd_tol ok
  ok=$(enough "$n" "$count")
  c=$(calc "print $corr / 100")
  want_sd=$(calc "printf \"%.1f\", sqrt((400 * 400 - 1) / 12) * sqrt((1 - $c) / (1 + $c))")
  # 99 % bounds on the mean and the deviation of n samples of an AR(1)
  # sequence, plus 1 ms for the millisecond clock of the release.
  mean_tol=$(calc "printf \"%.1f\", 2.5758 * $want_sd / sqrt(($n > 0 ? $n : 1) * (1 - $c) / (1 + $c)) + 1")
  sd_tol=$(calc "printf \"%.1f\", 2.5758 * $want_sd / sqrt(2 * ($n > 0 ? $n : 1) * (1 - $c * $c) / (1 + $c * $c)) + 1")
  latency_row "latency random 100..500 corr $corr %: mean" "299.5 ms" "$mean ms" "+-$mean_tol ms (n=$n of $count)" \
    "$(calc "d = $mean - 299.5; print ($ok && d < $mean_tol && -d < $mean_tol) ? \"PASS\" : \"FAIL\"")"
  latency_row "latency random 100..500 corr $corr %: spread" "$want_sd ms" "$sd ms" "+-$sd_tol ms sd" \
    "$(calc "d = $sd - $want_sd; print ($ok && d < $sd_tol && -d < $sd_tol) ? \"PASS\" : \"FAIL\"")"
  latency_row "latency random 100..500 corr $corr %: range" "100..499" "$(printf '%.0f..%.0f' "$min" "$max")" \
    "within, +-1 ms" "$(calc "print ($ok && $min >= 99 && $max <= 500.5) ? \"PASS\" : \"FAIL\"")"
}

# --- rate --------------------------------------------------------------------

# Received rate of one iperf3 run in kbit/s of payload (the receiver's figure,
# without the omitted first seconds, when the full bucket lets a burst through).
iperf_kbps() {
  local out try kbps
  # The server takes a moment to close the previous test; until then it turns
  # a new one away as busy, so a run without a result is tried once more.
  for try in 1 2; do
    sleep 1
    out=$(ip netns exec "$tb_peer" timeout 60 iperf3 -c "$tb_host_addr" -f k "$@" 2>&1) || true
    kbps=$(awk '/receiver/ { for (i = 1; i <= NF; ++i) if ($i == "Kbits/sec") print $(i - 1) }' <<<"$out" | tail -1)
    [[ -n "$kbps" ]] && break
    echo "iperf3 $*: $(tail -1 <<<"$out")" >&2
  done
  echo "$kbps"
}

rate_seconds=8 tcp_omit=2 udp_omit=3 udp_len=1400
# The shaper counts whole frames: a full TCP segment (1448 bytes of payload
# with timestamps) is a 1514-byte frame, a UDP datagram of L bytes an
# L + 42-byte frame.
tcp_frame_factor=$(calc "print 1514 / 1448")
udp_frame_factor=$(calc "print ($udp_len + 42) / $udp_len")

# rate_row figure configured-bit/s payload-kbit/s factor
rate_row() {
  local label=$1 want=$2 got=${3:-0} factor=$4 frames target status
  frames=$(calc "printf \"%.1f\", $got * $factor")
  # Below 1 Mbit/s a run carries few frames, and one frame more or less in
  # the measured seconds is a larger share of the figure.
  local tolerance=0.02
  ((want >= 1000000)) || tolerance=0.05
  target="+-$(calc "printf \"%g\", $tolerance * 100") %"
  status=$(calc "r = $frames * 1000 / $want; print (r > 1 - $tolerance && r < 1 + $tolerance) ? \"PASS\" : \"FAIL\"")
  row "$label" "$(calc "printf \"%.1f\", $want / 1000")" \
    "$frames ($(calc "printf \"%.3f\", $frames * 1000 / $want"))" "$target kbit/s frames" "$status"
}

# Both directions at one rate. TCP first, with the whole of IP shaped; the
# send window is held to a quarter of a second of data so the shaper's queue
# (up to 10000 frames) does not hold iperf3's own control messages for long.
# Then UDP, with only UDP shaped (the filter), sent at 1.5 times the rate.
rate_pair() {
  local in=$1 out=$2 label=$3 protocols=${4:-tcp udp}
  local window
  # iperf3 gives up when the kernel grants a smaller socket buffer than asked.
  local most
  most=$(ip netns exec "$tb_peer" sh -c 'cat /proc/sys/net/core/wmem_max /proc/sys/net/core/rmem_max' |
    sort -n | head -1)
  if [[ $protocols == *tcp* ]]; then
    profile rate="$in:$out" dir=2
    start_host
    window=$(calc "w = int($in / 8 / 4); if (w < 8192) w = 8192; if (w > $most / 2) w = int($most / 2); print w")
    rate_row "rate $label in, TCP (frames)" "$in" \
      "$(iperf_kbps -t "$rate_seconds" -O "$tcp_omit" -w "$window")" "$tcp_frame_factor"
    window=$(calc "w = int($out / 8 / 4); if (w < 8192) w = 8192; if (w > $most / 2) w = int($most / 2); print w")
    rate_row "rate $label out, TCP (frames)" "$out" \
      "$(iperf_kbps -R -t "$rate_seconds" -O "$tcp_omit" -w "$window")" "$tcp_frame_factor"
    tb_stop
  fi
  if [[ $protocols == *udp* ]]; then
    profile rate="$in:$out" dir=2 filter=1:2
    start_host
    rate_row "rate $label in, UDP (frames)" "$in" \
      "$(iperf_kbps -u -l "$udp_len" -b "$((in * 3 / 2))" -t "$rate_seconds" -O "$udp_omit")" \
      "$udp_frame_factor"
    rate_row "rate $label out, UDP (frames)" "$out" \
      "$(iperf_kbps -R -u -l "$udp_len" -b "$((out * 3 / 2))" -t "$rate_seconds" -O "$udp_omit")" \
      "$udp_frame_factor"
    tb_stop
  fi
}

# --- loss, duplication, reordering, corruption -------------------------------

# One crossing: pings from the peer, the profile's direction incoming only, so
# only the echo requests meet the impairment.
ping_count=2000 ping_interval=0.002

loss_rows() {
  local label=$1 share=$2 deff=$3 count=$4
  shift 4
  profile dir=0 "$@"
  start_host
  ping_lines "$tb_peer" "$tb_host_addr" "$count" "$ping_interval" | awk '$3 != "dup" { print $1 }' |
    sort -n -u >"$tb_work/seqs"
  tb_stop
  local got lost
  got=$(wc -l <"$tb_work/seqs")
  lost=$((count - got))
  share_row "loss $label: share of pings lost" "$share" "$lost" "$count" "$deff"
}

# Lengths of the runs of missing sequence numbers in $tb_work/seqs (1..count).
loss_runs() {
  awk -v n="$1" '{ seen[$1] = 1 } END { r = 0
    for (s = 1; s <= n; ++s) if (!seen[s]) ++r; else if (r) { print r; r = 0 }
    if (r) print r }' "$tb_work/seqs"
}

# --- the run -------------------------------------------------------------------

note "machine: $(nproc) CPUs, $(uname -r), load $load_before"
tb_two_hosts
ip netns exec "$tb_host" iperf3 -s -D -B "$tb_host_addr" >/dev/null
read -r bare bare_p99 bare_n < <(bare_rtt "$tb_peer" "$tb_host_addr")
note "bare RTT p50 $bare ms, p99 $bare_p99 ms, $bare_n of 300 replies"
(($(enough "$bare_n" 300))) || { echo "accuracy.sh: the test bed does not carry pings" >&2; exit 2; }

if ((quick)); then
  rate_seconds=4 tcp_omit=2 udp_omit=2 ping_count=1000
fi
if want latency || want bridge || want filter; then
  timer_row timer_info 10
fi
if want latency; then
  # What the program adds by carrying the packets at all, with nothing to
  # impair: the floor under the latency errors below.
  profile dir=2
  start_host
  read -r n _ _ _ _ p50 p99 < <(ping_rtts "$tb_peer" "$tb_host_addr" 300 0.01 |
    awk -v b="$bare" '{ print $2 - b }' | stats)
  tb_stop
  # No target for the figures themselves, but they must rest on the replies.
  status=$( (($(enough "$n" 300))) && echo INFO || echo FAIL)
  latency_row "pass-through, nothing set: p50 RTT-bare" "-" "$p50 ms" "none (info)" "$status"
  latency_row "pass-through, nothing set: p99 RTT-bare" "-" "$p99 ms" "none (info, n=$n of 300)" "$status"
  if ((quick)); then
    fixed_latency 100 100 0.01
    random_latency 0 30
  else
    fixed_latency 10 300 0.01
    fixed_latency 100 300 0.01
    fixed_latency 1000 300 0.01
    random_latency 0 80
    random_latency 50 80
  fi
fi
if want rate; then
  if ((quick)); then
    rate_pair 1000000 1000000 "1 Mbit/s"
  else
    for r in $rates; do
      rate_pair "$r" "$r" "$(calc "r = $r; if (r >= 1e6) printf \"%g Mbit/s\", r / 1e6; else printf \"%g kbit/s\", r / 1e3")"
    done
    $dual && rate_pair 2000000 1000000 "dual 2M:1M"
  fi
fi
if want loss && ((quick)); then
  loss_rows "10 %" 0.1 1 "$ping_count" loss=0:100:1:1
fi
if want loss && ((!quick)); then
  loss_rows "1 %" 0.01 1 "$ping_count" loss=0:10:1:1
  loss_rows "10 %" 0.1 1 "$ping_count" loss=0:100:1:1
  # Bursts of 3..7: E[L] = 5, E[L^2] = 27, design effect 5.4.
  loss_rows "10 % in bursts 3..7" 0.1 5.4 4000 loss=0:100:3:7
  read -r bn bmean _ bmin bmax _ _ < <(loss_runs 4000 | stats)
  row "loss bursts 3..7: mean run of lost pings" "5.0" "$bmean" "+-$(calc "printf \"%.2f\", 2.5758 * 1.414 / sqrt($bn > 0 ? $bn : 1) + 0.2") (runs=$bn)" \
    "$(calc "d = $bmean - 5; print ($bn > 0 && d < 2.5758 * 1.414 / sqrt($bn) + 0.2 && -d < 2.5758 * 1.414 / sqrt($bn) + 0.2) ? \"PASS\" : \"FAIL\"")"
  # Two bursts can follow each other directly and read as one long run, so
  # only the lower end is a hard limit.
  row "loss bursts 3..7: shortest/longest run" "3..7" "$(printf "%.0f..%.0f" "$bmin" "$bmax")" "shortest >= 3" \
    "$(calc "print ($bn > 0 && $bmin >= 3) ? \"PASS\" : \"FAIL\"")"
  loss_rows "every 10th" 0.1 1 "$ping_count" loss=1:10:1:1
  spacing=$(awk -v n="$ping_count" '{ seen[$1] = 1 } END { for (s = 1; s <= n; ++s) if (!seen[s]) { if (last) d[s - last]++; last = s }
      for (k in d) printf "%s%d x%d", (o++ ? ", " : ""), k, d[k] }' "$tb_work/seqs")
  row "loss every 10th: gaps between lost pings" "10" "${spacing:-none}" "all 10" \
    "$([[ "$spacing" =~ ^10\ x[0-9]+$ ]] && echo PASS || echo FAIL)"
fi

if want impair; then
  # Duplicates: ping reports each extra reply as DUP!.
  profile dir=0 dup=50
  start_host
  ping_lines "$tb_peer" "$tb_host_addr" "$ping_count" "$ping_interval" >"$tb_work/dup"
  tb_stop
  share_row "duplication 50/999: share of pings duplicated" "$(calc "print 50 / 999")" \
    "$(awk '$3 == "dup"' "$tb_work/dup" | wc -l)" "$ping_count"
fi

if want impair && ((!quick)); then
  # Reordering with gap 1: a held echo request leaves after the next one, so
  # its reply comes after a reply with a higher sequence number.
  profile dir=0 reo=50:1
  start_host
  late=$(ping_lines "$tb_peer" "$tb_host_addr" "$ping_count" "$ping_interval" |
    awk '$1 < max { ++late } $1 > max { max = $1 } END { print late + 0 }')
  tb_stop
  share_row "reordering 50/999 gap 1: share of replies late" "$(calc "print 50 / 999")" \
    "$late" "$ping_count"

  # Corruption, counted on the wire: the echo replies (outgoing from the host)
  # are captured on the peer's veth before its stack looks at them; a frame is
  # corrupted when its addresses, type or checksums are not those of a good
  # reply (one flipped bit always shows in one of them).
  profile dir=1 cor=50
  start_host
  chmod 755 "$tb_work"
  ip netns exec "$tb_peer" tshark -i "$tb_peer_if" -w "$tb_work/corrupt.pcap" -q 2>/dev/null &
  tshark_pid=$!
  sleep 2
  ping_lines "$tb_peer" "$tb_host_addr" "$ping_count" "$ping_interval" >/dev/null
  sleep 0.5
  kill -INT "$tshark_pid" 2>/dev/null || true
  wait "$tshark_pid" 2>/dev/null || true
  tb_stop
  read -r frames bad < <(tshark -r "$tb_work/corrupt.pcap" -o ip.check_checksum:TRUE -T fields \
    -e eth.src -e eth.dst -e eth.type -e ip.checksum.status -e icmp.checksum.status -e icmp.type 2>/dev/null |
    awk -F'\t' -v peer="$tb_peer_mac" -v host="$tb_host_mac" '$1 != peer { ++n
        if (!($1 == host && $2 == peer && $3 == "0x0800" && $4 == 1 && $5 == 1 && $6 == 0)) ++bad }
      END { print n + 0, bad + 0 }')
  share_row "corruption 50/999: share of frames damaged" "$(calc "print 50 / 999")" "$bad" "$frames"
fi

# --- port blocking -------------------------------------------------------------

if want block; then

for port in 15001 15002 15003; do
  ip netns exec "$tb_host" iperf3 -s -D -p "$port" -B "$tb_host_addr" >/dev/null
done
sleep 0.5
profile dir=2 block="t15001, u15002"
start_host
# TCP connect result: "open", "refused" or "timeout".
tcp_connect() {
  local rc=0
  ip netns exec "$tb_peer" timeout 3 bash -c "exec 3<>/dev/tcp/$tb_host_addr/$1" 2>/dev/null || rc=$?
  case $rc in 0) echo open ;; 124) echo timeout ;; *) echo refused ;; esac
}
# UDP through iperf3: its stream opens with one datagram each way, so a port
# whose datagrams are dropped leaves the stream unopened ("silent").
udp_result() {
  local out
  out=$(ip netns exec "$tb_peer" timeout 15 iperf3 -c "$tb_host_addr" -p "$1" -u -b 200K -l 500 -t 1 2>&1) || true
  if grep -q receiver <<<"$out"; then echo passes; else echo silent; fi
}
r=$(tcp_connect 15001)
row "blocking t15001: TCP connect to 15001" "dropped" "$r" "timeout (no reply)" "$([[ $r == timeout ]] && echo PASS || echo FAIL)"
r=$(udp_result 15002)
row "blocking u15002: UDP to 15002" "dropped" "$r" "silent" "$([[ $r == silent ]] && echo PASS || echo FAIL)"
r=$(tcp_connect 15002)
row "blocking u15002: TCP connect to 15002" "passes" "$r" "open" "$([[ $r == open ]] && echo PASS || echo FAIL)"
r=$(tcp_connect 15003)
row "blocking: TCP connect to unlisted 15003" "passes" "$r" "open" "$([[ $r == open ]] && echo PASS || echo FAIL)"
r=$(udp_result 15003)
row "blocking: UDP to unlisted 15003" "passes" "$r" "passes" "$([[ $r == passes ]] && echo PASS || echo FAIL)"
tb_stop

fi

# --- filter --------------------------------------------------------------------

if want filter; then

# Median TCP handshake time in ms (connect and close, from the peer).
tcp_connect_ms() {
  local i
  for i in $(seq 10); do
    ip netns exec "$tb_peer" bash -c "s=\$(date +%s%N); exec 3<>/dev/tcp/$tb_host_addr/15003; e=\$(date +%s%N); echo \$(( (e - s) / 1000 ))" 2>/dev/null
  done | sort -n | awk '{ v[NR] = $1 } END { printf "%.1f\n", NR ? v[int((NR + 1) / 2)] / 1000 : -1 }'
}
# The median RTT added to 20 pings in ms, or "none" when fewer than 19
# answered: an empty list has no median.
median_added() {
  ping_rtts "$tb_peer" "$tb_host_addr" 20 0.05 "$@" | awk -v b="$bare" '{ print $2 - b }' | stats |
    awk '{ if ($1 >= 19) printf "%.1f\n", $6; else print "none" }'
}
# added_row figure configured-ms measured-ms
added_row() {
  local status=FAIL
  [[ $3 != none ]] && status=$(calc "d = $3 - $2; print (d < 1 && -d < 1) ? \"PASS\" : \"FAIL\"")
  latency_row "$1" "$2 ms" "$3 ms" "$2 +-1 ms, >= 19 of 20" "$status"
}
profile dir=2 lat=0:100:100:0 filter=1:6
start_host
icmp_added=$(median_added)
tcp_ms=$(tcp_connect_ms)
tb_stop
added_row "filter ICMP only, 100 ms: ping RTT added" 200 "$icmp_added"
row "filter ICMP only, 100 ms: TCP handshake" "not delayed" "$tcp_ms ms" "< 50 ms" \
  "$(calc "print ($tcp_ms >= 0 && $tcp_ms < 50) ? \"PASS\" : \"FAIL\"")"
# Address (the protocol must be an IP one for addresses to count): only
# traffic of the peer's second address is delayed, its replies too, since with
# both directions the filter also matches with source and destination swapped.
profile dir=2 lat=0:100:100:0 filter=1:7:"$tb_peer_addr2"
start_host
from_listed=$(median_added -I "$tb_peer_addr2")
from_other=$(median_added -I "$tb_peer_addr")
tb_stop
added_row "filter IPv4 source $tb_peer_addr2: ping from it" 200 "$from_listed"
added_row "filter IPv4 source $tb_peer_addr2: ping from .2" 0 "$from_other"

fi

# --- scenarios: conditions that change while running (accuracy_scenario.sh) ------

if want scenario; then
  scenario_rows
fi

# --- the bridge ------------------------------------------------------------------

if want bridge; then

tb_three_hosts
bridge_start() { tb_start "$tb_middle" "$tb_work/profile.xml" bridge "$tb_middle_a" "$tb_middle_b"; }
# Without the program the two sides are not joined at all: a reply proves the
# bridge forwards.
profile dir=2
bridge_start
read -r bridge_bare bridge_bare_p99 bridge_bare_n < <(bare_rtt "$tb_sidea" "$tb_sideb_addr")
tb_stop
if ((quick)); then bridge_pings=100; else bridge_pings=300; fi
profile dir=2 lat=0:100:100:0
bridge_start
read -r n _ _ _ _ p50 p99 < <(ping_rtts "$tb_sidea" "$tb_sideb_addr" "$bridge_pings" 0.01 |
  awk -v b="$bridge_bare" '{ e = $2 - b - 200; print e < 0 ? -e : e }' | stats)
tb_stop
ok=$(enough "$n" "$bridge_pings")
latency_row "bridge: plain RTT A to B through the program" "-" "$bridge_bare ms" "replies >= 95 % (n=$bridge_bare_n)" \
  "$( (($(enough "$bridge_bare_n" 300))) && echo PASS || echo FAIL)"
latency_row "bridge latency 100 ms: p50 |RTT-bare-2d|" "0 ms" "$p50 ms" "< 1 ms" \
  "$(calc "print ($ok && $p50 < 1) ? \"PASS\" : \"FAIL\"")"
latency_row "bridge latency 100 ms: p99 |RTT-bare-2d|" "0 ms" "$p99 ms" "< 1 ms (n=$n of $bridge_pings)" \
  "$(calc "print ($ok && $p99 < 1) ? \"PASS\" : \"FAIL\"")"
# Frames from A's side are incoming at the simulation adapter (A's veth): with
# direction 0 only the echo requests cross the loss.
profile dir=0 loss=0:100:1:1
bridge_start
got=$(ping_lines "$tb_sidea" "$tb_sideb_addr" "$ping_count" "$ping_interval" | awk '$3 != "dup" { print $1 }' | sort -nu | wc -l)
tb_stop
share_row "bridge loss 10 % A to B: share of pings lost" 0.1 "$((ping_count - got))" "$ping_count"

fi

# --- report ----------------------------------------------------------------------

load_after=$(uptime | sed 's/.*load average: //')
echo
echo "Linkbench accuracy report$( ((quick)) && echo ' (--quick)')  $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: $(nproc) CPUs, kernel $(uname -r); load average before: $load_before, after: $load_after"
echo "bare RTT (no impairment) p50/p99: host-peer $bare/$bare_p99 ms, A-B across the bridge ${bridge_bare:--}/${bridge_bare_p99:--} ms; run took $(($(date +%s) - started)) s"
echo "rates: kbit/s of whole frames received (TCP payload x 1514/1448, UDP payload x $((udp_len + 42))/$udp_len), ratio to the setting in brackets"
echo
printf '%-46s %12s %16s %-26s %-4s %s\n' figure configured measured target result "beside it"
printf '%s\n' "${rows[@]}"
echo
if ((failed)); then
  echo "$failed row(s) off target"
  exit 1
fi
echo "all rows on target"
