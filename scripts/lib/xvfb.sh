# Starts a private Xvfb and exports DISPLAY; stop_xvfb ends it by its PID.
# Sourced by the test and demo scripts. Xvfb picks a free display number
# itself (-displayfd), so runs side by side never collide.
#   start_xvfb [WIDTHxHEIGHTxDEPTH]    (1280x1024x24 unless given)
# -noreset: a server resets when its last client leaves and refuses
# connections meanwhile; window tests run two at a time, and one starting as
# the other ends could meet that moment and fail to open the display. (The
# program tests' own servers, tests/support/own_xvfb.sh, must reset between
# programs; their runs hold a client of their own instead.)

xvfb_pid=
start_xvfb() {
  local number_file screen=${1:-1280x1024x24}
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 200); do
    if [ -s "$number_file" ]; then
      export DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
      rm -f "$number_file"
      return 0
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$number_file"
  echo "could not start Xvfb" >&2
  return 1
}

stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  fi
}
