#!/usr/bin/env bash
# What each frame that crosses the program costs: the program runs headless on
# the host's veth of the two-host test bed with a profile, TCP runs from the
# peer through it (iperf3 at RATE, default 100M; "max" for no limit), and
# while it runs perf counts the program's system calls, context switches and
# CPU time per thread.
# The frames that crossed are those the taps carried (read by the program,
# then written back). Prints, per frame: system calls, voluntary context
# switches (a thread that slept and was woken: a wake-up), CPU microseconds;
# with PERF_RECORD=1 also each thread's system calls by name (perf trace)
# and where the CPU time went (perf record), in a second and third run. Needs
# root; run it with bash (it is no benchmark with targets, so scripts/bench.sh
# leaves it out). BUILD_DIR picks the build (default: build/); LATENCY (ms each way,
# default 1) and SECONDS_PER_RUN (default 5) the run; KEEP names a folder that
# receives perf's files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
seconds=${SECONDS_PER_RUN:-5}
rate=${RATE:-100M}
latency=${LATENCY:-1}
TB_PROGRAM=$build/linkbench
[[ -x "$TB_PROGRAM" ]] || { echo "missing $TB_PROGRAM (build target linkbench first)" >&2; exit 1; }
command -v perf >/dev/null || { echo "perf is missing (Debian: linux-perf)" >&2; exit 1; }

tb_tag=prf$$
source "$root/bench/testbed.sh"
cleanup() {
  [[ -f "$tb_work/iperf.pid" ]] && kill "$(cat "$tb_work/iperf.pid")" 2>/dev/null
  if [[ -n "${KEEP:-}" ]]; then cp "$tb_work"/stat.csv "$tb_work"/perf.data "$KEEP"/ 2>/dev/null || true; fi
  tb_cleanup
}
trap cleanup EXIT

tb_two_hosts
ip netns exec "$tb_host" iperf3 -s -D -B "$tb_host_addr" --pidfile "$tb_work/iperf.pid" >/dev/null
index=$(ip netns exec "$tb_host" cat "/sys/class/net/$tb_host_if/ifindex")
settings=()
[[ "$latency" != 0 ]] && settings=("lat=0:$latency:$latency:0")
tb_profile "$tb_work/profile.xml" "${settings[@]}"
tb_start "$tb_host" "$tb_work/profile.xml"
pid=$tb_pid

# Frames the two taps carried to the program and back: $1 tx or rx.
tap_frames() {
  local sum=0 tap
  for tap in "lbw$index" "lbs$index"; do
    sum=$((sum + $(ip netns exec "$tb_host" cat "/sys/class/net/$tap/statistics/${1}_packets")))
  done
  echo "$sum"
}
# Voluntary context switches of every thread of the program, summed.
woken() {
  cat /proc/"$pid"/task/*/status | awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s }'
}

limit=()
[[ "$rate" != max ]] && limit=(-b "$rate")
runs=1
[[ "${PERF_RECORD:-0}" == 1 ]] && runs=3
ip netns exec "$tb_peer" iperf3 -c "$tb_host_addr" -t $((seconds * runs + 2)) "${limit[@]}" -f m \
  >"$tb_work/iperf.out" &
client=$!
sleep 1
read0=$(tap_frames tx) written0=$(tap_frames rx) woken0=$(woken)
perf stat -x, --per-thread -p "$pid" \
  -e raw_syscalls:sys_enter,context-switches,task-clock -o "$tb_work/stat.csv" -- sleep "$seconds"
read1=$(tap_frames tx) written1=$(tap_frames rx) woken1=$(woken)
if [[ "${PERF_RECORD:-0}" == 1 ]]; then
  perf trace -s -p "$pid" -o "$tb_work/trace.txt" -- sleep "$seconds" 2>/dev/null || true
  perf record -q -g -F 2000 -p "$pid" -o "$tb_work/perf.data" -- sleep "$seconds" 2>/dev/null
fi
wait "$client"
throughput=$(awk '/receiver/ { print $(NF-2), $(NF-1) }' "$tb_work/iperf.out")

frames=$((read1 - read0))
((frames > 0)) || { echo "no frame crossed the program" >&2; exit 1; }
echo "profile: ${latency} ms each way; TCP at $rate for ${seconds} s; $(uptime | sed 's/.*load/load/')"
echo "frames read from the taps: $frames, written back: $((written1 - written0)); TCP received over the whole run: $throughput"
awk -F, -v frames="$frames" -v woken="$((woken1 - woken0))" '
  $1 ~ /^#/ || NF < 3 { next }
  { thread = $1; value = $2; event = $4
    if (event ~ /sys_enter/) { sys[thread] += value; allsys += value }
    else if (event ~ /context-switches/) { cs[thread] += value; allcs += value }
    else if (event ~ /task-clock/) { cpu[thread] += value; allcpu += value }
    seen[thread] = 1 }
  END {
    printf "%-28s %12s %12s %12s\n", "thread", "syscalls/fr", "switches/fr", "CPU us/fr"
    for (t in seen)
      if (sys[t] + cs[t] > 0)
        printf "%-28s %12.3f %12.3f %12.3f\n", t, sys[t] / frames, cs[t] / frames, cpu[t] * 1000 / frames
    printf "%-28s %12.3f %12.3f %12.3f\n", "all", allsys / frames, allcs / frames, allcpu * 1000 / frames
    printf "wake-ups (voluntary switches) per frame: %.3f\n", woken / frames
  }' "$tb_work/stat.csv"
echo "CPU of the program: $(awk -F, '$4 ~ /task-clock/ { s += $2 } END { printf "%.1f", s / 10 / '"$seconds"' }' "$tb_work/stat.csv") % of a core"
if [[ "${PERF_RECORD:-0}" == 1 ]]; then
  grep -E '^ +[a-z_0-9]+ +[0-9]+ |^ linkbench' "$tb_work/trace.txt" || true
  perf report -i "$tb_work/perf.data" --no-children --sort pid,sym -g none --stdio 2>/dev/null |
    grep -v '^#' | grep '%' | head -"${PERF_LINES:-60}"
fi
