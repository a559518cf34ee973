# Sourced by the benchmark scripts: the host's own timer wake-up latency, the
# floor under every delay the program keeps. A delayed frame crosses a few
# sleeping hand-overs, so its error cannot be read without this figure beside
# it: on a virtual machine whose halted CPUs the host wakes late, the tail of
# this figure is the tail of every RTT.
#
# timer_wakeup_latency SECONDS [INTERVAL_US] prints "samples p50 p99 p999 max"
# in microseconds, from cyclictest (rt-tests) on one real-time thread waking
# every INTERVAL_US (default 1000, a millisecond); "0 - - - -" when cyclictest
# is missing or failed.
timer_wakeup_latency() {
  local seconds=$1 interval=${2:-1000} limit=100000
  command -v cyclictest >/dev/null || { echo "0 - - - -"; return; }
  cyclictest -m -q -p 95 -i "$interval" -D "${seconds}s" -h "$limit" 2>/dev/null | awk -v limit="$limit" '
    /^[0-9]+[ \t]/ { n = $1 + 0; c = $2 + 0; if (c > 0) { count[n] += c; total += c; if (n > top) top = n } }
    /^# Histogram Overflows/ { over = $4 + 0; total += over }
    /^# Max Latencies/ { max = $4 + 0 }
    function at(q,   want, seen, i) {
      want = q * total; seen = 0
      for (i = 0; i <= top; i++) { seen += count[i]; if (seen >= want) return i }
      return ">" limit
    }
    END {
      if (total == 0) { print "0 - - - -"; exit }
      printf "%d %s %s %s %d\n", total, at(0.50), at(0.99), at(0.999), max
    }'
}

# timer_row PRINTER SECONDS: measures and hands "what measured target result"
# to PRINTER, the calling script's row function. A figure resting on fewer
# than 90 % of the wake-ups asked for fails; the figure itself has no target.
# Also sets, for the rows that stand beside it, timer_floor ("host p99 X
# p99.9 Y ms") and timer_floor_p999_ms (0 when nothing was measured).
timer_row() {
  wakeup_row "$1" "$2" 1000 "at 1 kHz"
  timer_floor=$wakeup_floor timer_floor_p999_ms=$wakeup_p999_ms
}

# sleep_floor_row PRINTER SECONDS INTERVAL_US: the same latency for a thread
# that sleeps INTERVAL_US between wake-ups. On a virtual machine it grows with
# the sleep, since the host wakes a CPU halted for longer later (here: p50
# 12 us at 1 ms, 20-50 us at 5 ms), so a program whose threads sleep between
# frames 5 ms apart meets this floor, not the one at 1 kHz. Sets sleep_floor
# ("host p99 X p99.9 Y ms after Z ms sleeps") for the rows beside it;
# informative, the targets stay with timer_row's figure.
sleep_floor_row() {
  wakeup_row "$1" "$2" "$3" "every $(($3 / 1000)) ms"
  sleep_floor="$wakeup_floor after $(($3 / 1000)) ms sleeps"
}

# wakeup_row PRINTER SECONDS INTERVAL_US WHAT: measures, hands the row to
# PRINTER, and sets wakeup_floor and wakeup_p999_ms for the two above.
wakeup_row() {
  local printer=$1 seconds=$2 interval=$3 what=$4 samples p50 p99 p999 max result=INFO want
  want=$((seconds * 900000 / interval))
  read -r samples p50 p99 p999 max < <(timer_wakeup_latency "$seconds" "$interval")
  ((samples >= want)) || result=FAIL
  wakeup_floor=$(awk -v a="$p99" -v b="$p999" 'BEGIN {
    if (a ~ /^[0-9]+$/ && b ~ /^[0-9]+$/) printf "host p99 %.3f p99.9 %.3f ms", a / 1000, b / 1000
    else printf "host floor unmeasured" }')
  wakeup_p999_ms=$(awk -v b="$p999" 'BEGIN { printf "%.3f", (b ~ /^[0-9]+$/ ? b / 1000 : 0) }')
  "$printer" "host timer wake-up latency (us), ${seconds} s $what" \
    "p50 $p50 p99 $p99 p99.9 $p999 max $max (n=$samples)" \
    ">= $want wake-ups" "$result"
}
