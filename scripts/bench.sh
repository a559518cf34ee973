#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its own table.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
for b in "$root"/build/bench/bench_*; do
  [[ -x "$b" ]] || continue
  echo "== $(basename "$b")"
  "$b"
done
# A script that finds a figure off its target says so and exits non-zero;
# the others still run, and the status tells at the end.
status=0
for s in "$root"/bench/*.sh; do
  [[ -x "$s" ]] || continue
  echo "== $(basename "$s")"
  "$s" || { echo "== $(basename "$s") exited with status $?"; status=1; }
done
exit "$status"
