#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need and the machine lacks.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libpango1.0-dev fonts-inter fonts-dejavu-core
  liburiparser-dev
  libgtk-3-dev adwaita-icon-theme libx11-dev libxtst-dev libxfixes-dev libcpp-httplib-dev libwebkit2gtk-4.1-dev libjson-glib-dev libgl1-mesa-dri
  libsecret-1-dev dbus-daemon gnome-keyring at-spi2-core libatspi2.0-dev
  g++-mingw-w64-x86-64 wine wine64
  xvfb xauth openbox weston clang libclang-rt-14-dev clang-format clang-tidy
  dpkg-dev lintian desktop-file-utils appstream nsis osslsigncode x11-utils x11-apps
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
