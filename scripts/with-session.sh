#!/usr/bin/env bash
# Runs a command inside a private desktop session, as the tests need it: its own HOME and XDG
# directories, a private session D-Bus with an unlocked gnome-keyring Secret Service, and (unless a
# display is already set) a virtual X display.
#   scripts/with-session.sh <command> [args…]
set -euo pipefail

if [[ "${VELORN_IN_SESSION:-}" != 1 ]]; then
  session_home=$(mktemp -d -t velorn-session.XXXXXX)
  session_pid=
  # This shell stays (no exec) so that the HOME goes on every exit. The session runs as a process group
  # of its own, stopped as a whole first, so nothing it started still writes under the HOME.
  end_session() {
    if [[ -n "$session_pid" ]]; then
      kill -TERM -- "-$session_pid" 2>/dev/null || true
      wait "$session_pid" 2>/dev/null || true
      # What outlives the group's leader (the bus, the display server) gets a moment to end, then no choice.
      for _ in {1..50}; do
        kill -0 -- "-$session_pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -KILL -- "-$session_pid" 2>/dev/null || true
    fi
    rm -rf "$session_home"
  }
  trap end_session EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  export VELORN_IN_SESSION=1 HOME="$session_home"
  export XDG_CONFIG_HOME="$session_home/.config" XDG_DATA_HOME="$session_home/.local/share" \
         XDG_CACHE_HOME="$session_home/.cache" XDG_RUNTIME_DIR="$session_home/runtime"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  runner=(dbus-run-session --)
  if [[ -z "${DISPLAY:-}" ]]; then
    # The display's authority file goes under the HOME too, not into a directory of xvfb-run's own.
    runner=(xvfb-run --auto-servernum --auth-file="$session_home/.Xauthority" --server-args="-screen 0 1920x1080x24" "${runner[@]}")
  fi
  setsid "${runner[@]}" "$0" "$@" &
  session_pid=$!
  status=0
  wait "$session_pid" || status=$?
  exit "$status"
fi

# Inside the bus: without an explicit unlock the keyring has no login collection and stores fail.
eval "$(printf 'test' | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null
export GNOME_KEYRING_CONTROL
exec "$@"
