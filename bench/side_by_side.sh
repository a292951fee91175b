#!/usr/bin/env bash
# The program beside its yardsticks, interleaved in one run under a private Xvfb (software GL), all on the
# same local page of the demo service: a bare GTK 3 window with a header bar, a bare GTK 3 window holding a
# WebKit view with WebKit's defaults, and the program with its web view. For each start (fresh home folders):
# spawn to window shown, spawn to page shown, then, 3 s after, memory of the whole process tree and of the
# window's own process, and from 10 s after, their CPU while idle (every thread's time on a CPU, read in
# nanoseconds). Prints the medians, the program's ratios and its targets.
#
# Usage: bench/side_by_side.sh [ROUNDS] [IDLE_SECONDS]      (default 6 rounds, 10 s idle)
# The build folder is $QT_BUILD_DIR (default build/release); it needs the targets
#   QuenloreTesse app webview-runtime demo_server bare_window webkit_window tree_measure
# e.g. cmake --preset release && cmake --build --preset release --target QuenloreTesse app webview-runtime \
#        demo_server bare_window webkit_window tree_measure
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/desktop.sh

rounds=${1:-6}
idle=${2:-10}
out=${QT_BUILD_DIR:-build/release}/out
for tool in QuenloreTesse webview-runtime.so demo_server bare_window webkit_window tree_measure; do
  if [ ! -e "$out/$tool" ]; then
    echo "missing $out/$tool: build the release targets first (see the header of $0)" >&2
    exit 1
  fi
done

scratch=$(mktemp -d)
service_pid=
cleanup() {
  [ -z "$service_pid" ] || kill "$service_pid" 2>/dev/null || true
  stop_xvfb
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_xvfb "$scratch"
port=$(free_port)
"$out/demo_server" --port "$port" >/dev/null &
service_pid=$!
page="http://127.0.0.1:$port/journal"
title="Journal de chantier"

subjects=(bare webkit program)
# One start of subject $1, in its own home; prints tree_measure's line.
measure() {
  local home command
  home=$(mktemp -d "$scratch/home-XXXXXX")
  mkdir -m 700 "$home/config" "$home/data" "$home/cache" "$home/runtime"
  case $1 in
    bare) command=(-- "$out/bare_window") ;;
    webkit) command=(--title "$title" -- "$out/webkit_window" "$page") ;;
    program) command=(--title "$title" -- "$out/QuenloreTesse" "--adresse=$page") ;;
  esac
  env -u QUENLORE_HEADLESS -u QUENLORE_WEBVIEW_RUNTIME GDK_BACKEND=x11 HOME="$home" \
    XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/runtime" "$out/tree_measure" --idle "$idle" "${command[@]}"
  rm -rf "$home"
}

echo "Xvfb on $DISPLAY, demo service on port $port, $rounds rounds, ${idle} s idle each"
for subject in "${subjects[@]}"; do
  measure "$subject" >/dev/null  # warms the caches
  : >"$scratch/$subject"
done
for round in $(seq "$rounds"); do
  for subject in "${subjects[@]}"; do
    line=$(measure "$subject")
    echo "$line" >>"$scratch/$subject"
    echo "round $round $subject: $line"
  done
done

# median SUBJECT FIGURE
median() {
  grep -oE "(^| )$2=[0-9.]+" "$scratch/$1" | cut -d= -f2 | sort -n |
    awk '{ v[NR] = $1 } END { printf "%.2f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo
printf '%-22s %12s %12s %12s %18s\n' median bare_window webkit_window QuenloreTesse "program / yardstick"
for figure in map_ms loaded_ms tree_pss_kb tree_rss_kb own_pss_kb own_rss_kb tree_cpu_percent own_cpu_percent processes; do
  b=$(median bare "$figure")
  w=$(median webkit "$figure")
  p=$(median program "$figure")
  # Start to window is weighed against the bare window, the rest against the bare web view window.
  if [ "$figure" = map_ms ]; then yard=$b; else yard=$w; fi
  ratio=$(awk -v p="$p" -v y="$yard" 'BEGIN { if (y > 0) printf "%.2f", p / y; else print "-" }')
  printf '%-22s %12s %12s %12s %18s\n' "$figure" "$b" "$w" "$p" "$ratio"
done

echo
check() {  # check TEXT CONDITION
  if awk "BEGIN { exit !($2) }"; then echo "met:     $1"; else echo "NOT met: $1"; fi
}
check "spawn to window at most 1.5 x the bare window" "$(median program map_ms) <= 1.5 * $(median bare map_ms)"
check "whole tree's PSS below the bare web view window's" "$(median program tree_pss_kb) < $(median webkit tree_pss_kb)"
check "the program's own PSS at most 60 MiB" "$(median program own_pss_kb) <= 60 * 1024"
check "idle CPU of the whole tree under 0.3 % of a core" "$(median program tree_cpu_percent) < 0.3"
