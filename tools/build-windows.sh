#!/usr/bin/env bash
# Builds the Windows program into build/windows/out/ in one command. The icon comes first: a native build
# renders it (tools/icons, which cannot run cross-built); then the windows preset builds with QT_ICON_DIR
# pointing at it. The native build is the release preset's unless $1 names another preset (tools/test.sh
# passes asan, which it has built already).
set -euo pipefail
cd "$(dirname "$0")/.."
native="${1:-release}"
[[ -f "build/$native/CMakeCache.txt" ]] || cmake --preset "$native"
cmake --build --preset "$native" --target icons
cmake --preset windows -DQT_ICON_DIR="$PWD/build/$native/out/icons"
cmake --build --preset windows
echo "windows build: the program and its files are in build/windows/out/"
