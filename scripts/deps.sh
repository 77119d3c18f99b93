#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
set -euo pipefail

packages=(
  build-essential clang cmake ninja-build ccache pkg-config lld
  qt6-base-dev qt6-websockets-dev qt6-httpserver-dev qt6-svg-dev qt6-l10n-tools libqt6sql6-sqlite
  qcoro-qt6-dev qtkeychain-qt6-dev
  qt6-positioning-dev qt6-connectivity-dev
  libicu-dev libssl-dev libsqlite3-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core
  qt6-multimedia-dev libqrencode-dev libzxing-dev poppler-utils
  libxlsxwriter-dev libminizip-dev
  g++-mingw-w64-x86-64  # a test compiles the Windows sources syntax-only
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
