# The process handling the shell benchmarks share. Sourced after
# scripts/lib/xvfb.sh and scripts/lib/pulse.sh; the benchmark sets `work` (a
# temporary folder, removed at the end) and may set `wait_poll` (seconds
# between two polls of wait_until, 0.5 unless set).

# Players, samplers and gst-play-1.0 runs not yet stopped and waited for: an
# id once waited for may belong to somebody else's process soon after.
started_pids=()
cleanup() {
  local pid
  for pid in "${started_pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in "${started_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  stop_pulse
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
started=$SECONDS
note() { printf '[%4d s] %s\n' $((SECONDS - started)) "$*" >&2; }

stop_process() {  # pid: SIGTERM, up to 30 s to end, then SIGKILL
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 1 300); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  local pid still=()
  for pid in "${started_pids[@]}"; do [ "$pid" = "$1" ] || still+=("$pid"); done
  started_pids=("${still[@]}")
}

wait_until() {  # seconds, what, command...: polls the command until it succeeds
  local deadline=$((SECONDS + $1)) what=$2
  shift 2
  until "$@"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "timed out waiting for $what" >&2
      return 1
    fi
    sleep "${wait_poll:-0.5}"
  done
}

cpu_seconds() {  # pid: user + system time so far, whole process
  awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$1/stat"
}
