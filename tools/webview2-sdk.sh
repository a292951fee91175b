#!/usr/bin/env bash
# Restores the WebView2 SDK from NuGet into a build folder (build/webview2-sdk by default, or $1) with the
# ordinary client, and prints that folder. In it: include/ (the SDK's headers), bin/ (the 64-bit
# WebView2Loader.dll to ship beside the program) and shim/: the SDK's header includes "EventToken.h",
# which mingw-w64 ships in lower case, so shim/ holds a link of that name for a case-sensitive file system.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-build/webview2-sdk}")"
project=tools/webview2-sdk/restore.csproj
version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\([^"]*\)".*/\1/p' "$project")
package="$out/packages/microsoft.web.webview2/$version"
if [[ ! -f "$package/build/native/include/WebView2.h" ]]; then
  if ! command -v dotnet >/dev/null; then
    echo "webview2 sdk: the .NET SDK (dotnet) is needed to restore Microsoft.Web.WebView2 from NuGet" >&2
    exit 1
  fi
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore "$project" --packages "$out/packages" \
    -p:BaseIntermediateOutputPath="$out/obj/" >&2
fi
mkdir -p "$out/shim"
eventtoken=$(x86_64-w64-mingw32-g++ -print-sysroot 2>/dev/null)/include/eventtoken.h
[[ -f "$eventtoken" ]] || eventtoken=/usr/share/mingw-w64/include/eventtoken.h
ln -sfn "$eventtoken" "$out/shim/EventToken.h"
ln -sfn "$package/build/native/include" "$out/include"
ln -sfn "$package/runtimes/win-x64/native" "$out/bin"
echo "$out"
