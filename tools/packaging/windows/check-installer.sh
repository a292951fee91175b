#!/usr/bin/env bash
# Checks the Windows installer under Wine, in a fresh prefix on a private Xvfb, as a user and a
# deployment tool would run it:
#   check-installer.sh INSTALLER PRODUCT_ENV
# A silent per-user install, the program it installed started, the installer run again while that program
# runs, a silent uninstall; then a per-machine install with its program running, which must replace and
# remove nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$root/tools/lib/desktop.sh"
installer=$(realpath "$1")
# shellcheck source=/dev/null
source "$2"

scratch=$(mktemp -d)
export WINEPREFIX="$scratch/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
program_pid=
cleanup() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  stop_xvfb
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "check-installer: $*" >&2
  exit 1
}
step() { echo "== $* ($SECONDS s)"; }

start_xvfb "$scratch"
wineboot -i >"$scratch/wineboot.log" 2>&1 || {
  cat "$scratch/wineboot.log" >&2
  fail "wineboot could not make a prefix"
}
cp "$installer" "$WINEPREFIX/drive_c/setup.exe"

# The known folders as this prefix names them, Windows path then Unix path.
mapfile -t known < <(wine cmd /c 'echo %LOCALAPPDATA%&echo %APPDATA%&echo %ProgramW6432%&echo %ProgramData%' | tr -d '\r')
unix() { winepath -u "$1" 2>/dev/null; }
user_dir="${known[0]}\\Programs\\$QT_PRODUCT_TITLE"
machine_dir="${known[2]}\\$QT_PRODUCT_TITLE"
user_shortcut=$(unix "${known[1]}\\Microsoft\\Windows\\Start Menu\\Programs\\$QT_PRODUCT_TITLE.lnk")
machine_shortcut=$(unix "${known[3]}\\Microsoft\\Windows\\Start Menu\\Programs\\$QT_PRODUCT_TITLE.lnk")
entry="Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$QT_APP_ID"
user_data="HKCU\\Software\\$QT_PRODUCT_TITLE"

# Runs a Windows command line through cmd, whose `start /wait` passes it as written: wine would quote an
# argument with spaces, and NSIS reads `_?=` only unquoted. Prints nothing; returns the exit code.
run() {
  printf '@echo off\r\nstart /wait "" %s\r\nexit %%ERRORLEVEL%%\r\n' "$1" >"$WINEPREFIX/drive_c/run.bat"
  local code=0
  wine cmd /c 'C:\run.bat' >"$scratch/run.log" 2>&1 || code=$?
  return "$code"
}
expect_exit() {
  local want=$1 code=0
  run "$2" || code=$?
  ((code == want)) || fail "$2 ended with $code, not $want"
}
# The value of a registry value, or nothing.
reg_value() {
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
has_key() { wine reg query "$1" >/dev/null 2>&1; }

# What the install folder must hold: the program, its libraries and the UI layer, never a test program.
check_installed() {
  local dir
  dir=$(unix "$1")
  for file in QuenloreTesse.exe WebView2Loader.dll quenlore_engine.dll data/app.dll Uninstall.exe; do
    [ -f "$dir/$file" ] || fail "$1 lacks $file"
  done
  ! find "$dir" -name '*_tests.exe' -o -name testdata | grep -q . || fail "$1 holds test programs"
  [ "$(reg_value "$2\\$entry" DisplayVersion)" = "$QT_VERSION_TEXT" ] || fail "no uninstall entry for $QT_VERSION_TEXT in $2"
  [ "$(reg_value "$2\\$entry" InstallLocation)" = "$1" ] || fail "the entry in $2 does not name $1"
  [ -f "$3" ] && grep -aqF "$1\\QuenloreTesse.exe" "$3" || fail "no start menu shortcut to the program at $3"
}
# After an uninstall run in place (`_?=`), only the uninstaller stays in the folder.
check_removed() {
  local left
  left=$(cd "$(unix "$1")" && find . -type f ! -name Uninstall.exe)
  [ -z "$left" ] || fail "files left in $1: $left"
  ! has_key "$2\\$entry" || fail "the uninstall entry is still in $2"
  [ ! -e "$3" ] || fail "the shortcut is still at $3"
}

# Starts the installed program and waits for its missing-component screen: Wine has no web view
# runtime, so the opening ends there, on the light page.
start_program() {
  wine "$1\\QuenloreTesse.exe" >"$scratch/program.log" 2>&1 &
  program_pid=$!
  local window share total
  for _ in $(seq 120); do
    sleep 0.5
    kill -0 "$program_pid" 2>/dev/null || break
    window=$(x_window_named "$QT_PRODUCT_TITLE")
    [ -n "$window" ] || continue
    read -r share total < <(window_colour_share "$window" f7f5f2 "$scratch")
    ((total > 0 && share * 10 > total * 6)) && return
  done
  cat "$scratch/program.log" >&2
  fail "the program installed in $1 never showed its missing-component screen"
}
# Every installed file's status change time: a file written to gets a new one, whatever date it is given.
changes() { find "$(unix "$1")" -type f -printf '%P %C@\n' | sort; }

step "A silent install for the current user"
expect_exit 0 'C:\setup.exe /S'
check_installed "$user_dir" HKCU "$user_shortcut"

step "The installed program"
start_program "$user_dir"

step "The installer again while the program runs"
# It closes the window as its close button would, so the program saves its placement and ends well,
# and only then replaces the files.
before=$(changes "$user_dir")
expect_exit 0 'C:\setup.exe /S'
code=0
wait "$program_pid" || code=$?
program_pid=
((code == 0)) || fail "the running program ended with $code: it was not closed but stopped"
wine reg query "$user_data" 2>/dev/null | grep -q REG_BINARY || fail "the closed window saved no placement under $user_data"
[ "$(changes "$user_dir")" != "$before" ] || fail "the upgrade replaced no file"
check_installed "$user_dir" HKCU "$user_shortcut"

step "A silent uninstall"
expect_exit 0 "\"$user_dir\\Uninstall.exe\" /S _?=$user_dir"
check_removed "$user_dir" HKCU "$user_shortcut"
has_key "$user_data" || fail "the uninstall removed the user's settings ($user_data)"

step "For all users, with the program running"
# Wine's user counts as an administrator, so /AllUsers is allowed here. A per-machine install cannot see
# a user's window: it must leave every file as it is and say so with its exit code.
expect_exit 0 'C:\setup.exe /S /AllUsers'
check_installed "$machine_dir" HKLM "$machine_shortcut"
start_program "$machine_dir"
before=$(changes "$machine_dir")
expect_exit 4 'C:\setup.exe /S /AllUsers'
expect_exit 4 "\"$machine_dir\\Uninstall.exe\" /AllUsers /S _?=$machine_dir"
[ "$(changes "$machine_dir")" = "$before" ] || fail "files were written under the running program"
check_installed "$machine_dir" HKLM "$machine_shortcut"
wine taskkill /im QuenloreTesse.exe >/dev/null 2>&1 || true
wait "$program_pid" || true
program_pid=
expect_exit 0 "\"$machine_dir\\Uninstall.exe\" /AllUsers /S _?=$machine_dir"
check_removed "$machine_dir" HKLM "$machine_shortcut"

echo "check-installer: ${installer##*/} passed ($SECONDS s)"
