#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine, then the npm packages.
# Idempotent: Debian packages already present are skipped, and the package lists are refreshed
# only when something has to be installed.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  # build
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libcurl4-openssl-dev libsecret-1-dev libsodium-dev libsqlite3-dev
  nlohmann-json3-dev libbrotli-dev zlib1g-dev libicu-dev libgtest-dev
  # bench/startup: the X damage extension tells the probe when the window was drawn into, and the
  # shared-memory extension lets it read the window without copying it over the X socket
  libxdamage-dev libxext-dev
  ca-certificates media-types
  # desktop integration used at run time
  xdg-utils desktop-file-utils
  # tests: display, session bus, secret service, WebDriver, HTTP/2 peer, screenshots
  xvfb dbus dbus-x11 gnome-keyring webkit2gtk-driver nghttp2-server openssl imagemagick
  # tests: a file manager's drag of files onto the window (GTK drag source, pointer moved through XTest)
  python3-gi gir1.2-gtk-3.0 xdotool
  # node
  nodejs npm
)

missing=()
for pkg in "${debian_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
# A newer Node already on PATH serves as well as Debian's.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for pkg in "${missing[@]}"; do
    [[ "$pkg" == nodejs || "$pkg" == npm ]] || filtered+=("$pkg")
  done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm ci is skipped when the installed tree was made from this very lock file.
lock_hash=$(sha256sum package-lock.json | cut -d' ' -f1)
if [[ "$(cat node_modules/.velorn-lock-hash 2>/dev/null)" != "$lock_hash" ]]; then
  npm ci --no-audit --no-fund
  echo "$lock_hash" > node_modules/.velorn-lock-hash
fi
