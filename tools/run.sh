#!/usr/bin/env bash
# Builds the optimised program, starts the demo service on a free port and opens the program on it.
# Without a display ($DISPLAY and $WAYLAND_DISPLAY unset) the program runs inside Xvfb, and a picture of
# the screen is saved every few seconds into build/release/screens/ so that a person can see it.
# Further arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/desktop.sh
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target QuenloreTesse app webview-runtime icons demo_server screen_grab

out=build/release/out
screens=build/release/screens
shot_every=3
scratch=$(mktemp -d)

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  stop_xvfb
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

port=$(free_port)
"$out/demo_server" --port "$port" &
pids+=($!)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  start_xvfb "$scratch"
  mkdir -p "$screens"
  echo "No display: running inside Xvfb on $DISPLAY; pictures go to $screens/"
  (
    n=0
    while sleep "$shot_every"; do
      n=$((n + 1))
      "$out/screen_grab" "$(printf '%s/screen-%04d.png' "$screens" "$n")" 2>/dev/null || true
    done
  ) &
  pids+=($!)
fi

"$out/QuenloreTesse" "--adresse=http://127.0.0.1:$port/" "$@"
