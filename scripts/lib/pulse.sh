# Starts a private PulseAudio sound server with two null sinks and exports
# PULSE_SERVER; stop_pulse ends it by its PID. Sourced by the test script.
# The sink "out" (Test_Output) is the output device; the sink "in" (Test_Input)
# is where tests play their tones, and its monitor is the capture device.
# PulseAudio's system mode refuses root clients, so the server runs in user
# mode inside a temporary home, reachable by anyone through an anonymous socket.

pulse_pid=
pulse_dir=
start_pulse() {
  pulse_dir=$(mktemp -d)
  mkdir -p "$pulse_dir/run"
  cat >"$pulse_dir/default.pa" <<CONFIG
load-module module-null-sink sink_name=out sink_properties=device.description=Test_Output
load-module module-null-sink sink_name=in sink_properties=device.description=Test_Input
load-module module-native-protocol-unix auth-anonymous=1 socket=$pulse_dir/native
set-default-sink out
CONFIG
  XDG_RUNTIME_DIR="$pulse_dir/run" HOME="$pulse_dir" pulseaudio -n -F "$pulse_dir/default.pa" \
    --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no --disable-shm=yes \
    >"$pulse_dir/log" 2>&1 &
  pulse_pid=$!
  export PULSE_SERVER="unix:$pulse_dir/native"
  for _ in $(seq 1 100); do
    if pactl info >/dev/null 2>&1; then
      return 0
    fi
    kill -0 "$pulse_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "could not start PulseAudio:" >&2
  cat "$pulse_dir/log" >&2
  return 1
}

stop_pulse() {
  if [ -n "$pulse_pid" ]; then
    kill "$pulse_pid" 2>/dev/null || true
    wait "$pulse_pid" 2>/dev/null || true
    pulse_pid=
  fi
  if [ -n "$pulse_dir" ]; then
    rm -rf "$pulse_dir"
    pulse_dir=
  fi
}
