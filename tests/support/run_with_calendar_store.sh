#!/bin/sh
# Runs a test program on a private session bus in a throw-away home, so that the desktop calendar
# store it activates sees only the calendar sources and events the test writes there, and nothing
# touches the user's own bus or calendars. There is no skip: a store that cannot start fails the
# test that needs it.
set -eu
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config" "$home/share" "$home/cache"
mkdir -m 0700 "$home/run"
unset DISPLAY WAYLAND_DISPLAY
status=0
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/share" \
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" GSETTINGS_BACKEND=memory \
  VASK_CALENDAR_STORE_HARNESS=1 dbus-run-session -- "$@" || status=$?
exit "$status"
