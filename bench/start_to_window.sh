#!/usr/bin/env bash
# Start to first frame: the time from spawning the optimised program to the map of its window (it maps the
# window only once its first frame is drawn), interleaved with a bare GTK 3 window started the same way,
# under a private Xvfb. Each start gets fresh configuration and runtime folders; the web view runtime is
# missing, so the program shows its missing-component screen. One unmeasured start of each warms the caches.
#
# Usage: bench/start_to_window.sh [ROUNDS]          (default 10)
# The build folder is $QT_BUILD_DIR (default build/release); it needs the targets
#   QuenloreTesse app bare_window map_timer
# e.g. cmake --preset release && cmake --build --preset release --target QuenloreTesse app bare_window map_timer
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/desktop.sh

rounds=${1:-10}
out=${QT_BUILD_DIR:-build/release}/out
program=$out/QuenloreTesse
bare=$out/bare_window
timer=$out/map_timer
for tool in "$program" "$bare" "$timer"; do
  if [ ! -x "$tool" ]; then
    echo "missing $tool: build the release targets first (see the header of $0)" >&2
    exit 1
  fi
done

scratch=$(mktemp -d)
cleanup() {
  stop_xvfb
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
start_xvfb "$scratch"

# Prints the milliseconds from spawn to map of one start of $1, in its own folders.
measure() {
  local home
  home=$(mktemp -d "$scratch/start-XXXXXX")
  mkdir -m 700 "$home/config" "$home/runtime"
  env -u QUENLORE_HEADLESS GDK_BACKEND=x11 \
    XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" QUENLORE_WEBVIEW_RUNTIME=/nonexistent \
    "$timer" "$1"
  rm -rf "$home"
}

# Median and minimum of the figures on stdin.
summary() {
  sort -n | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f %.1f\n", m, v[1] }'
}

echo "Xvfb on $DISPLAY, $rounds rounds (milliseconds from spawn to map)"
measure "$program" >/dev/null
measure "$bare" >/dev/null
: >"$scratch/program"
: >"$scratch/bare"
printf '%6s %14s %12s\n' round QuenloreTesse bare_window
for round in $(seq "$rounds"); do
  p=$(measure "$program")
  b=$(measure "$bare")
  echo "$p" >>"$scratch/program"
  echo "$b" >>"$scratch/bare"
  printf '%6d %14s %12s\n' "$round" "$p" "$b"
done

read -r program_median program_min < <(summary <"$scratch/program")
read -r bare_median bare_min < <(summary <"$scratch/bare")
printf '%6s %14s %12s\n' median "$program_median" "$bare_median"
printf '%6s %14s %12s\n' min "$program_min" "$bare_min"
awk -v p="$program_median" -v b="$bare_median" \
  'BEGIN { r = p / b; printf "ratio of medians: %.2f (target: at most 2.00) %s\n", r, (r <= 2 ? "met" : "NOT met") }'
