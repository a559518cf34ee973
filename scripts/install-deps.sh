#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Does nothing when they are all present, so it is cheap to call every time.
set -euo pipefail
# shellcheck source=as-root.sh
source "$(dirname "$0")/as-root.sh"

packages=(
  cmake ninja-build g++ pkg-config clang-format
  qt6-base-dev qt6-svg-dev libgl-dev fonts-dejavu-core
  libbpf-dev libpcap-dev clang bpftool
  libgtest-dev libgmock-dev libbenchmark-dev
  iproute2 iputils-ping iperf3 tshark procps
  libcap2-bin passwd rt-tests liburing-dev
)

# Elsewhere the packages go by other names; CMake says what is still missing.
if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "No apt here: install the equivalents of these Debian packages yourself:" >&2
  echo "  ${packages[*]}" >&2
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  # One root step for all of it. tshark asks whether non-root users may
  # capture; answer for it.
  as_root env DEBIAN_FRONTEND=noninteractive bash -c '
    echo "wireshark-common wireshark-common/install-setuid boolean false" | debconf-set-selections
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "$@"' packages "${missing[@]}"
fi
