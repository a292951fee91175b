#!/usr/bin/env bash
# The program with its real web view against the demo service, under a private Xvfb: for each start, the
# time to the site shown (its excess over the 3280 ms the opening takes by design), then, the site shown
# and idle, the program's own memory (RSS and PSS of its process, without the web engine's processes) and
# CPU (its process; the web engine's processes apart). Each start has a fresh home.
#
# Usage: bench/site_measures.sh [ROUNDS] [IDLE_SECONDS]     (default 5 rounds, 10 s idle)
# The build folder is $QT_BUILD_DIR (default build/release); it needs the targets
#   QuenloreTesse app webview-runtime demo_server site_measure
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/desktop.sh

rounds=${1:-5}
idle=${2:-10}
out=${QT_BUILD_DIR:-build/release}/out
for tool in QuenloreTesse webview-runtime.so demo_server site_measure; do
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

measure() {
  local home
  home=$(mktemp -d "$scratch/home-XXXXXX")
  mkdir -m 700 "$home/config" "$home/data" "$home/cache" "$home/runtime"
  env -u QUENLORE_HEADLESS -u QUENLORE_WEBVIEW_RUNTIME HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" \
    "$out/site_measure" "$out/QuenloreTesse" "http://127.0.0.1:$port/projets" Projets "$idle"
}

echo "Xvfb on $DISPLAY, demo service on port $port, $rounds rounds, ${idle} s idle each"
for round in $(seq "$rounds"); do
  line=$(measure)
  echo "$line" >>"$scratch/lines"
  echo "round $round: $line"
done

# Median of each figure over the rounds.
median() {
  grep -oE "(^| )$1=[0-9.]+" "$scratch/lines" | cut -d= -f2 | sort -n |
    awk '{ v[NR] = $1 } END { printf "%.1f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
for key in site_ms rss_kb pss_kb cpu_percent engine_cpu_percent engine_pss_kb; do
  echo "median $key=$(median "$key")"
done
echo "median excess over the 3280 ms opening: $(($(median site_ms | cut -d. -f1) - 3280)) ms"
