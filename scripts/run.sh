#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
#
# With a display the window runs as the user who called this (also under
# sudo), never as root: the build is that user's, and the binary gets the
# capabilities it needs instead. Without a display there is no window to
# show, so the demo runs instead: the program hidden on a test network, with
# what it did measured (scripts/demo.sh; needs root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program="$root/build/linkbench"
capabilities=cap_net_admin,cap_net_raw,cap_bpf+ep

user=
if [[ $(id -u) -eq 0 && -n "${SUDO_USER:-}" && "${SUDO_USER}" != root ]]; then
  user=$SUDO_USER
fi

as_user() {
  if [[ -n "$user" ]]; then
    sudo -u "$user" --preserve-env=DISPLAY,WAYLAND_DISPLAY,XAUTHORITY,QT_QPA_PLATFORM "$@"
  else
    "$@"
  fi
}

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

"$root/scripts/install-deps.sh"
# A build left by an earlier run as root would keep the user out of it.
if [[ -n "$user" && -d "$root/build" ]]; then
  chown -R "$user:" "$root/build"
fi
as_user "$root/scripts/build.sh"

if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]]; then
  echo "No display here (sudo may have dropped DISPLAY; ./scripts/run.sh without sudo keeps it)."
  echo "Running the demo on a test network instead."
  exec "$root/scripts/demo.sh" "$@"
fi

as_root setcap "$capabilities" "$program"
as_user "$program" "$@"
