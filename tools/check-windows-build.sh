#!/usr/bin/env bash
# Compiles the host's own sources against the real Windows headers (mingw-w64) and the WebView2 SDK
# (restored from NuGet), so they keep to the Win32 and WebView2 vocabulary. Compile only: the engine is
# not linked for Windows yet.
set -euo pipefail
cd "$(dirname "$0")/.."
sdk=$(tools/webview2-sdk.sh)
shopt -s nullglob
sources=()
for f in host/*.cpp; do
  # The C entry of the other platforms; Windows enters at wWinMain.
  [[ "$f" == host/posix_entry.cpp ]] || sources+=("$f")
done
if ((${#sources[@]} == 0)); then
  echo "windows build: no host sources yet"
  exit 0
fi
for f in "${sources[@]}"; do
  x86_64-w64-mingw32-g++ -std=c++20 -fsyntax-only -Wall -Wextra -municode \
    -DUNICODE -D_UNICODE -I"$sdk/shim" -I"$sdk/include" -Iplatform/win32/include -Iplatform/webview2/include -Iengine/runtime/include -Iengine/codec/include -Iprotocol/include -Ihost "$f"
done
echo "windows build: ${#sources[@]} host sources compile against the Windows headers and the WebView2 SDK"

# The resource script needs the icon rendered by a build (tools/icons): QT_ICON_DIR names its folder,
# otherwise the first build folder that has one is used.
icon_dir="${QT_ICON_DIR:-}"
if [[ -z "$icon_dir" ]]; then
  for candidate in build/*/out/icons; do
    if [[ -f "$candidate/quenlore-tesse.ico" ]]; then
      icon_dir="$candidate"
      break
    fi
  done
fi
if [[ -z "$icon_dir" || ! -f "$icon_dir/quenlore-tesse.ico" ]]; then
  echo "windows build: resource script skipped, the icon is not built yet (build the target icons)"
  exit 0
fi
res=$(mktemp --suffix=.res)
trap 'rm -f "$res"' EXIT
x86_64-w64-mingw32-windres -I "$icon_dir" -O coff -o "$res" host/resources/QuenloreTesse.rc
echo "windows build: the resource script compiles (icon from $icon_dir)"
