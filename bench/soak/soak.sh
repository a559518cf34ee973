#!/usr/bin/env bash
# Soak: a steady UDP flood (100 Mbit/s each way by default) through the linux
# backend with every impairment on, for 30 minutes by default, sampling the
# resident memory of the program every 10 s and judging whether it stays
# flat. The default program is lb_soak (the engine alone, which also checks
# at the end that its counters balance); SOAK_PROGRAM=linkbench runs the real
# program headless with the same settings from a profile instead.
# Needs root, iperf3 and a build (BUILD_DIR, default build/).
#   SOAK_SECONDS (1800)  SOAK_RATE (100M)  SOAK_PROGRAM (lb_soak | linkbench)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
seconds=${SOAK_SECONDS:-1800}
rate=${SOAK_RATE:-100M}
program=${SOAK_PROGRAM:-lb_soak}
case "$program" in
  lb_soak) binary=$build/bench/lb_soak ;;
  linkbench) binary=$build/linkbench ;;
  *) echo "SOAK_PROGRAM is lb_soak or linkbench" >&2; exit 2 ;;
esac
[[ -x "$binary" ]] || { echo "missing $binary (build target $program first)" >&2; exit 1; }

tag=sk$$
host=${tag}h peer=${tag}p
work=$(mktemp -d)
cleanup() {
  [[ -n "${iperf_pid:-}" ]] && kill "$iperf_pid" 2>/dev/null
  [[ -n "${prog_pid:-}" ]] && kill "$prog_pid" 2>/dev/null && wait "$prog_pid" 2>/dev/null
  [[ -f "$work/iperf.pid" ]] && kill "$(cat "$work/iperf.pid")" 2>/dev/null
  ip netns del "$host" 2>/dev/null || true
  ip netns del "$peer" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$host"
ip netns add "$peer"
ip link add "${tag}a" netns "$host" type veth peer name "${tag}b" netns "$peer"
ip -n "$host" addr add 10.218.0.1/24 dev "${tag}a"
ip -n "$peer" addr add 10.218.0.2/24 dev "${tag}b"
for ns in "$host" "$peer"; do ip -n "$ns" link set lo up; done
ip -n "$host" link set "${tag}a" up
ip -n "$peer" link set "${tag}b" up
ip netns exec "$host" iperf3 -s -D -B 10.218.0.1 --pidfile "$work/iperf.pid" >/dev/null
ping_ok=$(ip netns exec "$peer" ping -c 3 -W 2 10.218.0.1 >/dev/null && echo yes || echo no)
[[ $ping_ok == yes ]] || { echo "the namespaces do not reach each other" >&2; exit 1; }

if [[ $program == lb_soak ]]; then
  ip netns exec "$host" "$binary" "${tag}a" "$seconds" >"$work/out" 2>&1 &
else
  cat >"$work/profile.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<simulator-profile>
 <general><rates><item><name>200 Mbit/s</name><rate>200000000</rate></item></rates>
  <direction>2</direction><rateindex>1</rateindex><cardindex>${tag}a</cardindex></general>
 <latency><enabled>true</enabled><type>1</type><delayfrom>5</delayfrom><delayto>25</delayto>
  <impact>100</impact><correlation>25</correlation></latency>
 <loss><enabled>true</enabled><impact>10</impact><type>0</type><burstlo>1</burstlo><bursthi>3</bursthi></loss>
 <duplication><enabled>true</enabled><impact>10</impact><type>0</type></duplication>
 <reordering><enabled>true</enabled><impact>10</impact><gap>5</gap></reordering>
 <corruption><enabled>true</enabled><impact>1</impact><type>0</type></corruption>
 <blocking><enabled>true</enabled><portlist>135-139, u161, t445</portlist></blocking>
</simulator-profile>
XML
  mkdir -p -m 700 "$work/home"
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin QT_QPA_PLATFORM=offscreen LINKBENCH_DRIVER=linux \
    HOME="$work/home" XDG_CONFIG_HOME="$work/home" XDG_RUNTIME_DIR="$work/home" TMPDIR="$work/home" \
    ip netns exec "$host" "$binary" /hide "/runtime:$((seconds + 5))" "$work/profile.xml" \
    >"$work/out" 2>&1 &
fi
prog_pid=$!
sleep 2
kill -0 "$prog_pid" 2>/dev/null || { cat "$work/out"; echo "$program did not start" >&2; exit 1; }

ip netns exec "$peer" iperf3 -c 10.218.0.1 -u -b "$rate" -l 1400 --bidir -t "$seconds" \
  >"$work/iperf" 2>&1 &
iperf_pid=$!

echo "soak: $program, $rate each way, $seconds s; resident memory every 10 s"
printf '%8s %10s\n' seconds rss_kib >"$work/curve"
start=$(date +%s)
while kill -0 "$iperf_pid" 2>/dev/null; do
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$prog_pid/status" 2>/dev/null || echo 0)
  printf '%8d %10d\n' $(($(date +%s) - start)) "${rss:-0}" | tee -a "$work/curve"
  sleep 10
done
wait "$iperf_pid" || true
iperf_pid=
echo "== traffic"
grep -E "receiver|sender" "$work/iperf" | tail -4 || true

status=0
wait "$prog_pid" || status=$?
prog_pid=
echo "== $program (exit status $status)"
if [[ $program == lb_soak ]]; then
  tail -9 "$work/out"
else
  tail -5 "$work/out"
fi

# Flat: from the second minute on, the last third's largest sample exceeds the
# first third's by at most 4 MiB; the slope is a least-squares fit. Growth, or
# too few samples to tell, fails the soak as much as the program's own status.
growing=0
awk 'NR > 1 && $1 >= 60 { t[n] = $1; r[n] = $2; n++ }
  END {
    if (n < 6) { print "== too few samples after the first minute to judge"; exit 1 }
    third = int(n / 3); a = 0; b = 0
    for (i = 0; i < third; i++) if (r[i] > a) a = r[i]
    for (i = n - third; i < n; i++) if (r[i] > b) b = r[i]
    for (i = 0; i < n; i++) { st += t[i]; sr += r[i]; stt += t[i] * t[i]; str += t[i] * r[i] }
    slope = (n * str - st * sr) / (n * stt - st * st) * 60
    printf "== rss first third max %d KiB, last third max %d KiB, slope %.1f KiB/min: %s\n",
      a, b, slope, (b - a <= 4096 ? "flat" : "GROWING")
    exit b - a <= 4096 ? 0 : 1
  }' "$work/curve" || growing=1
((status == 0 && growing)) && status=1
exit "$status"
