#!/usr/bin/env bash
# Compiles the host's own sources against the real Windows headers (mingw-w64), so they keep to the
# Win32 vocabulary. Compile only: the engine and the web view runtime are not linked for Windows yet.
set -euo pipefail
cd "$(dirname "$0")/.."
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
    -DUNICODE -D_UNICODE -Iplatform/win32/include -Iplatform/webview2/include -Iengine/runtime/include -Iengine/codec/include -Ihost "$f"
done
echo "windows build: ${#sources[@]} host sources compile against the Windows headers"
