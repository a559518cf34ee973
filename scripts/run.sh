#!/usr/bin/env bash
# Installs what is missing, builds, installs the program with its privileged
# helper, and starts the window as the user who called this.
#
# The program itself never holds a capability; its helper does, and only
# members of the group linkbench may run it. Installing (cmake --install as
# root) lays out both, creates the group and gives the helper its
# capabilities; this script then adds the calling user to the group and
# starts the window with that group at once (sg), so nobody has to log in
# again. Root is asked for once, and only when something changed. Without a
# display there is no window to show, so the demo runs instead: the program
# hidden on a test network, with what it did measured (scripts/demo.sh;
# needs root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=as-root.sh
source "$root/scripts/as-root.sh"
group=linkbench
prefix=/usr/local
program="$prefix/bin/linkbench"
helper="$prefix/libexec/linkbench/linkbench-helper"

user=$(id -un)
if [[ $(id -u) -eq 0 && -n "${SUDO_USER:-}" && "${SUDO_USER}" != root ]]; then
  user=$SUDO_USER
fi

as_user() {
  if [[ "$user" != "$(id -un)" ]]; then
    sudo -u "$user" --preserve-env=DISPLAY,WAYLAND_DISPLAY,XAUTHORITY,QT_QPA_PLATFORM "$@"
  else
    "$@"
  fi
}

"$root/scripts/install-deps.sh"
# A build left by an earlier run as root would keep the user out of it.
if [[ "$user" != "$(id -un)" && -d "$root/build" ]]; then
  chown -R "$user:" "$root/build"
fi
as_user "$root/scripts/build.sh"

if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]]; then
  echo "No display here (sudo may have dropped DISPLAY; ./scripts/run.sh without sudo keeps it)."
  echo "Running the demo on a test network instead."
  exec "$root/scripts/demo.sh" "$@"
fi

# Installed and current: the same files, the helper with its capabilities
# (the helper's folder is closed to non-members, so root looks), the user in
# the group.
installed() {
  cmp -s "$root/build/linkbench" "$program" || return 1
  [[ $(id -u) -eq 0 ]] || id -nG "$user" | tr ' ' '\n' | grep -qx "$group" || return 1
  [[ -r "$helper" ]] || return 0
  # Outside root's PATH on Debian.
  cmp -s "$root/build/linkbench-helper" "$helper" && /usr/sbin/getcap "$helper" | grep -q cap_bpf
}
if ! installed; then
  echo "Installing into $prefix and adding $user to the group $group (needs root once)."
  as_root bash -c 'cmake --install "$1" --prefix "$2" >/dev/null && usermod -aG "$3" "$4"' \
    install "$root/build" "$prefix" "$group" "$user"
fi

# A group joined just now counts only for processes started after it: sg
# starts the window with it already.
if [[ "$user" == root ]] || id -nG | tr ' ' '\n' | grep -qx "$group"; then
  as_user "$program" "$@"
else
  as_user sg "$group" -c "$(printf '%q ' "$program" "$@")"
fi
