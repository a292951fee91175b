#!/usr/bin/env bash
# Builds the optimised program, starts the demo service on a free port and opens the program on it.
# Without a display ($DISPLAY and $WAYLAND_DISPLAY unset) the program runs inside Xvfb, and a picture of
# the screen is saved every few seconds into build/release/screens/ so that a person can see it.
# Further arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target QuenloreTesse app demo_server screen_grab

out=build/release/out
screens=build/release/screens
shot_every=3

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT INT TERM

free_port() {
  for port in $(seq 18080 18999); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  echo "no free port between 18080 and 18999" >&2
  exit 1
}

port=$(free_port)
"$out/demo_server" --port "$port" &
pids+=($!)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$display_file" &
  pids+=($!)
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  export DISPLAY=":$(tr -d '\n' <"$display_file")"
  rm -f "$display_file"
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
