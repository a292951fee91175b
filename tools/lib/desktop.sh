# Sourced by the scripts that run the program on a desktop of their own.

# start_xvfb SCRATCH_FOLDER: Xvfb on a display it picks itself; exports DISPLAY and sets xvfb_pid.
start_xvfb() {
  local ready="$1/xvfb-ready"
  mkfifo "$ready"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$ready" 2>"$1/xvfb.log" &
  xvfb_pid=$!
  local number
  if ! read -r -t 20 number <"$ready"; then
    echo "Xvfb did not start:" >&2
    cat "$1/xvfb.log" >&2
    return 1
  fi
  rm -f "$ready"
  export DISPLAY=":$number"
  unset WAYLAND_DISPLAY
}

stop_xvfb() {
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  fi
}

# A port on 127.0.0.1 that nothing listens on.
free_port() {
  local port
  for port in $(seq 18080 18999); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  echo "no free port between 18080 and 18999" >&2
  return 1
}
