# Scenario rows of bench/accuracy.sh: conditions that change while the program
# runs. Sourced by accuracy.sh after its helpers (row, calc, stats, enough,
# profile, tb_start, tb_stop) and its two-host test bed exist; it defines
# scenario_rows and nothing runs before that is called.
#
# Rates: a scenario steps the outgoing limit 10 -> 2 -> 10 Mbit/s, 5 s each,
# while iperf3 sends UDP at 20 Mbit/s from the host; what reaches the peer is
# captured there and cut into 100 ms bins. The flow runs before the program
# starts, so the start of the simulation (and of the scenario) shows as the
# drop from 20 to 10 Mbit/s, and each step as the next change. Each step is
# judged on its steady seconds (0.5 s after its change to 0.5 s before the
# next): whole frames received against the step's rate, within 2 %.
#
# Delivery opportunities: a trace in the format of published cellular
# measurements (one line per millisecond at which one 1500-byte packet may
# leave) is generated here, 12 s of 300 to 900 opportunities a second, read by
# the program's own trace reader into one-second steps (lb_trace_scenario) and
# played, while iperf3 sends UDP at 24 Mbit/s from the host. The start shows
# in 10 ms bins as the drop from the unshaped flow; each trace second is judged
# on its inner 0.8 s (what a misplaced start by a bin or two cannot reach): the
# bits of whole frames the receiver got against the rate of the second's
# opportunities in the file, within 2 %. (The reader takes the last line's
# time as the period, so the last opportunity opens the next pass: the first
# second plays one more, the last one a few ms shorter: 1 in 300 at most.)
#
# Latency: a scenario steps the delay of incoming frames 20 -> 200 -> 20 ms,
# 5 s each, under pings every 250 ms (longer than the delay, so that no echo
# request waits behind an earlier one). The first delayed ping marks the start;
# each step must show in the first ping sent after it, so its change is seen
# 5 s and 10 s after the start within one ping interval; each plateau's median
# added RTT is judged against its delay.

scenario_rate_port=5211 scenario_ping_interval=0.25
scenario_trace_program=$(dirname "$tb_program")/bench/lb_trace_scenario

# scenario_profile scenario-xml profile-words...: the profile with the
# scenario element added at its end.
scenario_profile() {
  local scenario=$1
  shift
  profile "$@"
  sed -i "s|</simulator-profile>|$scenario\n</simulator-profile>|" "$tb_work/profile.xml"
}

# The scenario element of steps played once.
scenario_once() {
  printf '<scenario loop="false">%s</scenario>' "$1"
}

scenario_latency_step() {
  printf '<step duration="%d"><latency><enabled>true</enabled><type>0</type><delayfrom>%d</delayfrom><delayto>%d</delayto><impact>100</impact><correlation>0</correlation></latency></step>' \
    "$1" "$2" "$2"
}

# scenario_bins pcap per-second: prints "t bits" per bin of the capture, 10 or
# 100 bins a second, t counted from its first frame.
scenario_bins() {
  tshark -r "$1" -T fields -e frame.time_epoch -e frame.len 2>/dev/null |
    awk -v per="$2" 'BEGIN { format = "%." (length(per) - 1) "f %d\n" }
         NR == 1 { t0 = $1 } { b = int(($1 - t0) * per); bits[b] += $2 * 8; if (b > last) last = b }
         END { for (b = 0; b <= last; ++b) printf format, b / per, bits[b] + 0 }'
}

# scenario_udp_capture pcap rate seconds: what reaches the peer on the
# scenario port while iperf3 sends UDP from the host at rate for seconds, the
# program started 2 s into the flow and stopped after it.
scenario_udp_capture() {
  local pcap=$1 rate=$2 seconds=$3 i
  chmod 755 "$tb_work"
  rm -f "$pcap"
  ip netns exec "$tb_peer" tshark -i "$tb_peer_if" -f "udp dst port $scenario_rate_port" -w "$pcap" -q 2>/dev/null &
  local tshark_pid=$!
  for i in $(seq 50); do [[ -s "$pcap" ]] && break; sleep 0.1; done
  ip netns exec "$tb_host" iperf3 -c "$tb_peer_addr" -p "$scenario_rate_port" -u -l "$udp_len" \
    -b "$rate" -t "$seconds" >/dev/null 2>&1 &
  local iperf_pid=$!
  sleep 2
  start_host
  wait "$iperf_pid" || true
  sleep 0.5
  kill -INT "$tshark_pid" 2>/dev/null || true
  wait "$tshark_pid" 2>/dev/null || true
  tb_stop
}

# From the bins: the start (first bin below 15 Mbit/s with the four after it)
# and the two steps (below, then above 6 Mbit/s, five bins in a row), as
# "start down up" in seconds, "-" for what was not found.
scenario_changes() {
  awk '{ t[NR] = $1; r[NR] = $2 * 10 } END {
    s = find(1, 15e6, -1); d = s ? find(s + 30, 6e6, -1) : 0; u = d ? find(d + 30, 6e6, 1) : 0
    printf "%s %s %s\n", s ? t[s] : "-", d ? t[d] : "-", u ? t[u] : "-" }
    # The first bin from i on where it and the four after it are past the
    # threshold (below it for side -1, above for 1), with bins before it on
    # the other side.
    function find(from, threshold, side,   i, k, ok) {
      for (i = from; i + 4 <= NR; ++i) {
        ok = 1
        for (k = 0; k < 5; ++k) if ((side < 0 && r[i + k] >= threshold) || (side > 0 && r[i + k] <= threshold)) ok = 0
        if (ok && i > 1) return i
      }
      return 0 }' "$1"
}

# Bits per second over [from, to) of the bins, and the number of whole bins.
scenario_mean_rate() {
  awk -v a="$2" -v b="$3" '$1 >= a - 0.001 && $1 < b - 0.001 { s += $2; ++n }
    END { printf "%.0f %d\n", n ? s / (n / 10) : 0, n }' "$1"
}

scenario_rate_rows() {
  local pcap=$tb_work/scenario-rate.pcap bins=$tb_work/scenario-rate.bins
  local steps start down up
  steps=$(printf '<step duration="5000"><rate>0:%d</rate></step>' 10000000 2000000 10000000)
  scenario_profile "$(scenario_once "$steps")" rate="Unlimited:10000000" dir=1 filter=1:2
  ip netns exec "$tb_peer" iperf3 -s -D -B "$tb_peer_addr" -p "$scenario_rate_port" >/dev/null
  scenario_udp_capture "$pcap" 20M 23
  scenario_bins "$pcap" 10 >"$bins"
  read -r start down up < <(scenario_changes "$bins")
  note "scenario rate changes at ${start}s (start), ${down}s (10 -> 2), ${up}s (2 -> 10) of the capture"
  local begin want label k n bps
  for k in 0 1 2; do
    case $k in
      0) begin=$start want=10000000 label="first 10 Mbit/s" ;;
      1) begin=$down want=2000000 label="2 Mbit/s" ;;
      2) begin=$up want=10000000 label="second 10 Mbit/s" ;;
    esac
    if [[ $begin == - ]]; then
      row "scenario rate step $label: steady s" "$(calc "printf \"%.1f\", $want / 1000")" "change not seen" \
        "+-2 % kbit/s frames, >= 4 s" FAIL
      continue
    fi
    read -r bps n < <(scenario_mean_rate "$bins" "$(calc "print $begin + 0.5")" "$(calc "print $begin + 4.5")")
    row "scenario rate step $label: steady s" "$(calc "printf \"%.1f\", $want / 1000")" \
      "$(calc "printf \"%.1f (%.3f)\", $bps / 1000, $bps / $want")" \
      "+-2 % kbit/s frames, $(calc "printf \"%.1f\", $n / 10") of >= 4 s" \
      "$(calc "r = $bps / $want; print ($n >= 40 && r > 0.98 && r < 1.02) ? \"PASS\" : \"FAIL\"")"
  done
  # The steps' spacing, as seen in 100 ms bins: a check that the second step
  # was not measured as the first.
  local spacing=-
  [[ $down != - && $up != - ]] && spacing=$(calc "printf \"%.1f\", $up - $down")
  row "scenario rate steps: 10->2 to 2->10 spacing" "5.0 s" "$spacing s" "5.0 +-0.2 s (100 ms bins)" \
    "$([[ $spacing != - ]] && calc "d = $spacing - 5; print (d <= 0.2 && -d <= 0.2) ? \"PASS\" : \"FAIL\"" || echo FAIL)"
}

# Prints "send-time added-ms" per reply, in the order sent.
scenario_pings() {
  local count=$1
  ip netns exec "$tb_peer" ping -D -n -i "$scenario_ping_interval" -c "$count" -W 2 "$tb_host_addr" 2>/dev/null |
    awk -v b="$bare" '/icmp_seq=/ { ts = substr($1, 2, length($1) - 2)
        for (i = 1; i <= NF; ++i) { if ($i ~ /^icmp_seq=/) s = substr($i, 10); if ($i ~ /^time=/) t = substr($i, 6) }
        printf "%d %.6f %.3f\n", s, ts - t / 1000, t - b }' | sort -n -k1,1 | awk '{ print $2, $3 }' || true
}

scenario_latency_rows() {
  local pings=$tb_work/scenario-pings steps count=84
  steps="$(scenario_latency_step 5000 20)$(scenario_latency_step 5000 200)$(scenario_latency_step 5000 20)"
  scenario_profile "$(scenario_once "$steps")" dir=0
  scenario_pings "$count" >"$pings" &
  local ping_pid=$!
  sleep 1
  start_host
  wait "$ping_pid" || true
  tb_stop
  local n start up down
  n=$(wc -l <"$pings")
  read -r start up down < <(awk '!s && $2 > 10 { s = $1; next }
      s && !u && $2 > 110 { u = $1; next }
      u && !d && $2 < 110 { d = $1 }
      END { printf "%s %s %s\n", s ? s : "-", u ? u : "-", d ? d : "-" }' "$pings")
  local ok
  ok=$(enough "$n" "$count")
  local at label want seen
  for at in 5 10; do
    if ((at == 5)); then label="20 -> 200 ms" seen=$up; else label="200 -> 20 ms" seen=$down; fi
    if [[ $start == - || $seen == - ]]; then
      row "scenario latency step $label: seen after start" "$at.00 s" "not seen" "+-$scenario_ping_interval s (1 ping)" FAIL
      continue
    fi
    want=$(calc "printf \"%.2f\", $seen - $start")
    row "scenario latency step $label: seen after start" "$at.00 s" "$want s" \
      "+-$scenario_ping_interval s (1 ping), n=$n of $count" \
      "$(calc "d = $want - $at; print ($ok && d <= $scenario_ping_interval && -d <= $scenario_ping_interval) ? \"PASS\" : \"FAIL\"")"
  done
  # Each plateau between the changes seen, without the ping at either edge.
  local from to delay median m
  for k in 0 1 2; do
    case $k in
      0) from=$start to=$up delay=20 ;;
      1) from=$up to=$down delay=200 ;;
      2) from=$down to=$(calc "printf \"%.6f\", $down + 5") delay=20 ;;
    esac
    if [[ $from == - || $to == - ]]; then
      row "scenario latency plateau $delay ms (step $((k + 1))): median added" "$delay ms" "none" "+-2 ms, >= 10 pings" FAIL
      continue
    fi
    read -r m median < <(awk -v a="$from" -v b="$to" -v i="$scenario_ping_interval" \
      '$1 > a + i / 2 && $1 < b - i / 2 { print $2 }' "$pings" | stats | awk '{ print $1, $6 }')
    row "scenario latency plateau $delay ms (step $((k + 1))): median added" "$delay ms" "$median ms" \
      "+-2 ms, >= 10 pings (n=$m)" \
      "$(calc "d = $median - $delay; print ($m >= 10 && d < 2 && -d < 2) ? \"PASS\" : \"FAIL\"")"
  done
}

# The trace: per second a count from 300 to 900, then that many opportunities
# spread over the second, one millisecond per line (several on one
# millisecond repeat it). Prints the counts; writes the trace to $1.
scenario_make_trace() {
  awk -v seconds=12 -v out="$1" 'BEGIN { srand(24)
    for (s = 0; s < seconds; ++s) {
      n = 300 + int(rand() * 601); print n
      for (k = 0; k < n; ++k) print s * 1000 + int(k * 1000 / n) > out } }'
}

scenario_trace_rows() {
  local trace=$tb_work/scenario.down pcap=$tb_work/scenario-trace.pcap bins=$tb_work/scenario-trace.bins
  local counts
  counts=$(scenario_make_trace "$trace")
  local scenario
  if ! scenario=$("$scenario_trace_program" "$trace"); then
    row "scenario opportunity trace: worst second" "trace rate" "trace refused" \
      "+-2 % each second, >= 10 of 12 s" FAIL
    return
  fi
  scenario_profile "$scenario" dir=1 filter=1:2
  scenario_udp_capture "$pcap" 24M 18
  scenario_bins "$pcap" 100 >"$bins"
  local start
  start=$(awk '{ t[NR] = $1; low[NR] = ($2 * 100 < 16e6) } END {
      for (i = 2; i + 9 <= NR; ++i) { ok = 1; for (k = 0; k < 10; ++k) if (!low[i + k]) ok = 0
        if (ok) { print t[i]; exit } }
      print "-" }' "$bins")
  note "scenario trace starts at ${start}s of the capture"
  local judged worst
  if [[ $start == - ]]; then
    judged=0 worst=-
  else
    read -r judged worst < <(awk -v t0="$start" -v list="$counts" 'BEGIN { n = split(list, c, "\n") }
        { s = int(($1 - t0 + 1e-6)); f = $1 - t0 - s
          if ($1 >= t0 - 1e-6 && s < n && f >= 0.1 - 1e-6 && f < 0.9 - 1e-6) got[s] += $2 }
        END { w = 0; wr = 1; for (s = 0; s < n; ++s) { if (!(s in got)) continue; ++m
                r = got[s] / 0.8 / (c[s + 1] * 1500 * 8); d = r > 1 ? r - 1 : 1 - r; if (d > w) { w = d; wr = r } }
              printf "%d %.4f\n", m, m ? wr : 0 }' "$bins")
  fi
  row "scenario opportunity trace: worst second" "trace rate" "$( [[ $worst == - ]] && echo "start not seen" || echo "ratio $worst")" \
    "+-2 % each second, >= 10 of 12 s" \
    "$([[ $worst != - ]] && calc "d = $worst - 1; print ($judged >= 10 && d < 0.02 && -d < 0.02) ? \"PASS\" : \"FAIL\"" || echo FAIL)"
}

scenario_rows() {
  scenario_rate_rows
  scenario_trace_rows
  scenario_latency_rows
}
