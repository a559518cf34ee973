#!/usr/bin/env bash
# Rounds of a later start that hands a profile which cannot be opened to a
# window that simulates, on a real X server with a window manager, where the
# window's error box waits for a click: the later start is given one second
# (as a script with a time-out would), the box is then closed with Return,
# and the window must still run and serve the next start. Not part of ctest:
# it needs Xvfb, openbox and xdotool.
#   tests/app/handover_box_rounds.sh [program] [rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$(realpath "${1:-$root/build/linkbench}")
rounds=${2:-10}
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

number=$((100 + $$ % 800))
while [[ -e /tmp/.X11-unix/X$number ]]; do number=$((number + 1)); done
Xvfb ":$number" -screen 0 1280x800x24 -nolisten tcp 2>"$work/xvfb.err" &
pids+=($!)
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$number ]] && break; sleep 0.05; done
export DISPLAY=":$number"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

mkdir -m 700 "$work/run"
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run LINKBENCH_DRIVER=memory
cat >"$work/delay.xml" <<'EOF'
<?xml version="1.0" encoding="utf-8"?>
<simulator-profile>
<general><direction>2</direction><cardindex>0</cardindex></general>
<latency><enabled>true</enabled><type>0</type><delayfrom>100</delayfrom><impact>100</impact></latency>
</simulator-profile>
EOF
cd "$work"
"$program" "$work/delay.xml" 2>"$work/instance.err" &
instance=$!
pids+=("$instance")
socket="$work/run/CorvaneLinkbench-$(id -u)-_$number"
for _ in $(seq 200); do [[ -S $socket ]] && break; sleep 0.05; done
[[ -S $socket ]] || { echo "the window does not serve later starts" >&2; cat "$work/instance.err" >&2; exit 1; }
window=$(xdotool search --sync --onlyvisible --name '^Corvane Linkbench$' | head -1)

failures=0
for round in $(seq "$rounds"); do
  started=$(date +%s.%N)
  status=0
  timeout 1 "$program" missing.xml 2>>"$work/later.err" || status=$?
  took=$(awk -v s="$started" -v e="$(date +%s.%N)" 'BEGIN { printf "%.2f", e - s }')
  # The box is the window's newest top-level window with its title.
  box=
  for _ in $(seq 100); do
    box=$(xdotool search --onlyvisible --name '^Corvane Linkbench$' | grep -vx "$window" | tail -1 || true)
    [[ -n $box ]] && break
    sleep 0.05
  done
  if [[ -n $box ]]; then
    xdotool windowactivate --sync "$box" key Return 2>/dev/null || xdotool key Return
  fi
  closed=no
  for _ in $(seq 40); do
    xdotool search --onlyvisible --name '^Corvane Linkbench$' | grep -qvx "$window" || { closed=yes; break; }
    sleep 0.05
  done
  alive=yes
  kill -0 "$instance" 2>/dev/null || alive=no
  next=0
  [[ $alive == yes ]] && { timeout 5 "$program" 2>>"$work/later.err" || next=$?; }
  verdict=ok
  [[ $status == 0 && -n $box && $closed == yes && $alive == yes && $next == 0 ]] || { verdict=FAILED; failures=$((failures + 1)); }
  printf 'round %2d: later start ended with %s after %s s; box %s; window alive: %s; next start %s: %s\n' \
    "$round" "$status" "$took" "${box:+shown, closed: $closed}" "$alive" "$next" "$verdict"
  [[ $alive == yes ]] || break
done

if kill -0 "$instance" 2>/dev/null; then
  timeout 10 "$program" /quit || true
  status=0
  wait "$instance" || status=$?
  echo "window ended with status $status after /quit"
else
  status=0
  wait "$instance" || status=$?
  echo "window died with status $status:"
  cat "$work/instance.err"
fi
grep -q '<delayfrom>100</delayfrom>' "$work/config/Corvane/Corvane Linkbench.conf" 2>/dev/null &&
  echo "configuration saved" || echo "configuration NOT saved"
echo "$failures of $rounds rounds failed"
[[ $failures == 0 ]]
