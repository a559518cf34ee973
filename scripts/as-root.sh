# Sourced by the scripts: as_root runs one command as root, through sudo where
# it exists; without sudo (a Debian whose installer set a root password, a
# bare container) su asks for root's password on a terminal, and elsewhere
# the one line to run as root is printed and the script ends.
as_root() {
  if [[ $(id -u) -eq 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  elif [[ -t 0 ]]; then
    echo "Root is needed for: $*" >&2
    su root -c "$(printf '%q ' "$@")"
  else
    echo "Root is needed; run this as root, then start again:" >&2
    echo "  su -c '$(printf '%q ' "$@")'" >&2
    exit 1
  fi
}
