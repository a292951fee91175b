#!/usr/bin/env bash
# Makes the Windows installer from a Windows build's output folder:
#   build-installer.sh OUT_DIR PRODUCT_ENV PACKAGES_DIR [ICON]
# OUT_DIR is the Windows build's out/ folder, PRODUCT_ENV the product.env a build wrote, ICON the
# program's .ico. Prints the installer's path.
#
# Signing: with QT_SIGN_PKCS12 naming a PKCS#12 certificate and key (and QT_SIGN_PASSWORD its password,
# if it has one), the program's own binaries, the uninstaller and the installer are signed with
# osslsigncode and time-stamped. Without it nothing is signed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=$(realpath "$1")
# shellcheck source=/dev/null
source "$2"
packages=$(realpath -m "$3")
icon=${4:-}

# Each read from the one place it is written.
product=$QT_PRODUCT_TITLE
window_class=$(sed -n 's/.*kClassName = L"\([^"]*\)".*/\1/p' "$root/host/win32_window.h")
[[ -n $product && -n $window_class ]] || {
  echo "product title or window class not found in the headers" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
stage="$scratch/stage"
mkdir -p "$stage" "$packages"
# Everything a Windows machine needs; the test programs and their data stay behind.
(cd "$out" && find . \( -name testdata -prune \) -o -type f ! -name '*_tests.exe' -print0) |
  (cd "$out" && xargs -0 cp --parents -t "$stage")
[[ -f "$stage/QuenloreTesse.exe" ]] || {
  echo "$out holds no QuenloreTesse.exe" >&2
  exit 1
}

# The build keeps its debug information for the developer; the installer carries none. The SDK's
# loader is Microsoft's signed file and is left as it is.
find "$stage" -type f \( -name '*.exe' -o -name '*.dll' \) ! -name WebView2Loader.dll -exec \
  x86_64-w64-mingw32-strip --strip-unneeded {} +

sign=()
export QT_PRODUCT=$product
if [[ -n ${QT_SIGN_PKCS12:-} ]]; then
  sign=("$here/sign.sh")
  find "$stage" -type f \( -name 'QuenloreTesse.exe' -o -name 'quenlore_engine.dll' -o -name app.dll \) \
    -exec "$here/sign.sh" {} \;
fi

# The file list the installer installs and the uninstaller removes, and nothing else.
files="$scratch/files.nsh"
mapfile -t list < <(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
mapfile -t dirs < <(cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | LC_ALL=C sort -r)
{
  echo '!macro InstallFiles'
  for f in "${list[@]}"; do
    dir=$(dirname "$f")
    [[ $dir == . ]] && echo '  SetOutPath "$INSTDIR"' || echo "  SetOutPath \"\$INSTDIR\\${dir//\//\\}\""
    echo "  File \"$stage/$f\""
  done
  echo '  SetOutPath "$INSTDIR"'
  echo '!macroend'
  echo '!macro RemoveFiles'
  for f in "${list[@]}"; do echo "  Delete \"\$INSTDIR\\${f//\//\\}\""; done
  for d in "${dirs[@]}"; do echo "  RMDir \"\$INSTDIR\\${d//\//\\}\""; done
  echo '!macroend'
  echo '!macro ForEachFile action'
  for f in "${list[@]}"; do echo "  !insertmacro \${action} \"${f//\//\\}\""; done
  echo '!macroend'
} >"$files"

installer="$packages/QuenloreTesse-${QT_VERSION_TEXT}-x64-setup.exe"
defines=(-DPRODUCT="$product" -DAPP_ID="$QT_APP_ID" -DVERSION="$QT_VERSION_TEXT" -DFILE_VERSION="$QT_FILE_VERSION"
  -DWINDOW_CLASS="$window_class" -DFILES="$files" -DOUTFILE="$installer")
[[ -n $icon ]] && defines+=(-DICON="$(realpath "$icon")")
((${#sign[@]})) && defines+=(-DSIGN="${sign[0]}")
makensis -V2 -NOCD -INPUTCHARSET UTF8 "${defines[@]}" "$here/installer.nsi" >&2
echo "$installer"
