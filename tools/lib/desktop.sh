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

# window_colour_share WINDOW RRGGBB SCRATCH_FOLDER: prints how many of the X window's pixels are that
# colour, then how many it has ("0 0" when it cannot be read). Made for a 24-bit little-endian screen.
window_colour_share() {
  local shot="$3/window.xwd"
  xwd -id "$1" -silent >"$shot" 2>/dev/null || {
    echo "0 0"
    return
  }
  # The pixels follow the header and the colour map (12 bytes an entry), each as blue, green, red, pad.
  local header colours total matching
  header=$(od -An -tu4 --endian=big -N4 "$shot" | tr -d ' ')
  colours=$(od -An -tu4 --endian=big -j76 -N4 "$shot" | tr -d ' ')
  total=$(($(stat -c %s "$shot") - header - colours * 12))
  matching=$(tail -c "$total" "$shot" | od -An -tx1 -v -w4 | grep -c "^ ${2:4:2} ${2:2:2} ${2:0:2} ") || true
  echo "$matching $((total / 4))"
}

# x_window_named TITLE: the first X window with that title, or nothing.
x_window_named() {
  xwininfo -root -tree | sed -n "s/^ *\(0x[0-9a-f]*\) \"$1\".*/\1/p" | head -n1
}
