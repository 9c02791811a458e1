#!/usr/bin/env bash
# Runs a command inside a private desktop session, as the tests need it: its own HOME and XDG
# directories, a private session D-Bus with an unlocked gnome-keyring Secret Service, and (unless a
# display is already set) a virtual X display.
#   scripts/with-session.sh <command> [args…]
set -euo pipefail

if [[ "${VELORN_IN_SESSION:-}" != 1 ]]; then
  session_home=$(mktemp -d -t velorn-session.XXXXXX)
  trap 'rm -rf "$session_home"' EXIT
  export VELORN_IN_SESSION=1 HOME="$session_home"
  export XDG_CONFIG_HOME="$session_home/.config" XDG_DATA_HOME="$session_home/.local/share" \
         XDG_CACHE_HOME="$session_home/.cache" XDG_RUNTIME_DIR="$session_home/runtime"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run --auto-servernum --server-args="-screen 0 1920x1080x24" \
      dbus-run-session -- "$0" "$@"
  fi
  exec dbus-run-session -- "$0" "$@"
fi

# Inside the bus: without an explicit unlock the keyring has no login collection and stores fail.
eval "$(printf 'test' | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null
export GNOME_KEYRING_CONTROL
exec "$@"
