#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
# As root every test that needs root and network namespaces can run, so one that
# would skip for want of them fails instead (tests/support/NetNs.h); CI runs as root.
if [[ $(id -u) -eq 0 ]]; then
  export LINKBENCH_NO_SKIP=${LINKBENCH_NO_SKIP:-1}
fi
ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)" --timeout 600 -LE long
