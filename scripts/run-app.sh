#!/usr/bin/env bash
# Launches the built app against the local Velorn server, starting that server first unless one is
# already listening on its port. The server stops when the app exits.
#   scripts/run-app.sh <host-binary> [port]
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$1
port=${2:-4000}

server_pid=
if curl -fsS -o /dev/null "http://127.0.0.1:${port}/updates/latest.json" 2>/dev/null; then
  echo "run-app: using the server already listening on port ${port}"
else
  # A process group of its own, so that stopping it stops npm's children too.
  VELORN_DEVSERVER_PORT=$port setsid npm run --silent devserver &
  server_pid=$!
  trap 'kill -- "-$server_pid" 2>/dev/null || true' EXIT
  trap 'exit 143' TERM INT
  for _ in $(seq 1 100); do
    curl -fsS -o /dev/null "http://127.0.0.1:${port}/updates/latest.json" 2>/dev/null && break
    sleep 0.1
  done
fi

if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  echo "run-app: no display; running under a virtual X server (xvfb-run)"
  exec_prefix=(xvfb-run --auto-servernum --server-args="-screen 0 1920x1080x24")
else
  exec_prefix=()
fi
"${exec_prefix[@]}" "$binary" || status=$?
exit "${status:-0}"
