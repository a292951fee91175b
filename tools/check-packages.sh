#!/usr/bin/env bash
# Makes the packages (tools/package.sh) and checks them. The Debian package as a user's machine would see
# it, without installing anything: Debian's own checks, the dependencies it names, and the program started
# from the package's extracted files under a private Xvfb. Then the Windows installer under Wine
# (tools/packaging/windows/check-installer.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/desktop.sh
tools/package.sh

# shellcheck source=/dev/null
source build/release/tools/packaging/product.env
deb="build/packages/quenlore-tesse_${QT_VERSION_TEXT}_amd64.deb"
scratch=$(mktemp -d)
program_pid=
cleanup() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  stop_xvfb
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "check-packages: $*" >&2
  exit 1
}

echo "== Debian's checks ($SECONDS s)"
lintian --fail-on error,warning "$deb"
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/$QT_APP_ID.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$QT_APP_ID.metainfo.xml"

echo "== Dependencies ($SECONDS s)"
depends=$(dpkg-deb -f "$deb" Depends)
private="$root/usr/lib/quenlore-tesse"
# Every library a binary of the package asks for by name is ours or comes from a package it depends on;
# the web view runtime, loaded at run time, is among the binaries.
needed=$(for binary in "$private"/QuenloreTesse "$private"/*.so "$private"/data/*.so; do
  readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
done | sort -u)
patterns=()
for library in $needed; do
  [ -e "$private/$library" ] || patterns+=("*/$(gcc -print-multiarch)/$library")
done
dpkg -S "${patterns[@]}" >"$scratch/owners" 2>&1 || fail "libraries no installed package holds: $(cat "$scratch/owners")"
for owner in $(cut -d: -f1 "$scratch/owners" | sort -u); do
  [[ ", $depends," == *", $owner "* || ", $depends," == *", $owner,"* ]] ||
    fail "the package's binaries need $owner, which Depends does not name: $depends"
done
for library in libgtk-3-0 libwebkit2gtk-4.1-0 libsecret-1-0; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] || fail "Depends does not name $library"
done
apt-get install --simulate "./$deb" >"$scratch/apt.log" 2>&1 || {
  cat "$scratch/apt.log" >&2
  fail "apt-get cannot resolve the package's dependencies"
}

echo "== The program from the package's files ($SECONDS s)"
start_xvfb "$scratch"
mkdir -p "$scratch/home"
# The package links its fonts to the font package it depends on; the machine's stands in for it.
mkdir -p "$root/usr/share/fonts/opentype"
ln -s /usr/share/fonts/opentype/inter "$root/usr/share/fonts/opentype/inter"
# Started by the command's name, as a launcher does: the window's class must not follow it.
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/config" XDG_DATA_HOME="$scratch/home/data" \
  XDG_CACHE_HOME="$scratch/home/cache" "$root/usr/bin/quenlore-tesse" >"$scratch/program.log" 2>&1 &
program_pid=$!

# The opening's background.
dark=1b1917
window=
shown=
for _ in $(seq 60); do
  sleep 0.25
  kill -0 "$program_pid" 2>/dev/null || break
  window=$(x_window_named "$QT_PRODUCT_TITLE")
  [ -n "$window" ] || continue
  read -r darks total < <(window_colour_share "$window" "$dark" "$scratch")
  if ((total > 0 && darks * 2 > total)); then
    shown=yes
    break
  fi
done
[ -n "$window" ] || {
  cat "$scratch/program.log" >&2
  fail "the program showed no window"
}
[ -n "$shown" ] || fail "the window never showed the opening (its dark background on most of it)"
class=$(xprop -id "$window" WM_CLASS)
[ "$class" = "WM_CLASS(STRING) = \"$QT_APP_ID\", \"$QT_APP_ID\"" ] || fail "the window's class is not the application id: $class"
echo "The window: $class; $darks of $total pixels in the opening's colour"
echo "check-packages: $deb passed"

echo "== The Windows installer under Wine ($SECONDS s)"
kill "$program_pid" 2>/dev/null || true
program_pid=
stop_xvfb
tools/packaging/windows/check-installer.sh "build/packages/QuenloreTesse-${QT_VERSION_TEXT}-x64-setup.exe" \
  build/release/tools/packaging/product.env
