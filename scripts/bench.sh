#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its own table.
# A benchmark that fails, or a script that finds a figure off its target, says
# so and exits non-zero; the others still run, and the status tells at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
status=0
for b in "$root"/build/bench/bench_*; do
  [[ -x "$b" ]] || continue
  echo "== $(basename "$b")"
  "$b" || { echo "== $(basename "$b") exited with status $?"; status=1; }
done
for s in "$root"/bench/*.sh; do
  [[ -x "$s" ]] || continue
  echo "== $(basename "$s")"
  "$s" || { echo "== $(basename "$s") exited with status $?"; status=1; }
done
exit "$status"
