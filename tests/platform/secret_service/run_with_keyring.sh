#!/bin/sh
# Runs a test program on a private session bus whose keyring daemon holds an unlocked login
# keyring in a throw-away home, so that nothing touches the user's own bus or keyrings. Without a
# display the daemon's unlock prompt cannot open and is answered as dismissed at once.
# Exits 77 (skipped) when the tools are missing; scripts/install-deps.sh installs them.
set -eu
for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -m 0700 "$home/run"
unset DISPLAY WAYLAND_DISPLAY
HOME="$home" XDG_DATA_HOME="$home/share" XDG_RUNTIME_DIR="$home/run" \
  dbus-run-session -- sh -c '
    printf "keyring-password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    exec "$@"' sh "$@"
