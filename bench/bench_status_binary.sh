#!/usr/bin/env bash
# What the status upload costs the real player: two players side by side on
# one clock that runs 60 times fast (a status run every 5 s), the same slide
# show, one with STATUS_UPLOAD_MINUTES=5 against pyftpdlib on 127.0.0.3:21, one
# without the key. Prints the runs the server saw and the whole process's CPU
# time per status run (the difference of the two, over the runs), and the
# wall time of each run's FTP exchange as the server saw it (median).
#   bench/bench_status_binary.sh [seconds]    (after scripts/build; root, for port 21)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-110}
source scripts/lib/xvfb.sh

work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; stop_xvfb; rm -rf "$work"' EXIT
start_xvfb

layout() {  # folder, extra setting lines...
  local folder=$1; shift
  mkdir -p "$folder/Slides"
  for colour in red green; do
    /usr/bin/convert -size 1920x1080 "plasma:$colour-black" "$folder/Slides/$colour.jpg"
  done
  printf '%s\r\n' SITE_ID_STRING=Bench DEBUG_LOGGING=N ENABLE_SHOW_LOGGING=Y START_MINIMIZED=N \
    STARTUP_DELAY=0 AUTO_TRANSFER_MODE=0 FTP_HOST=127.0.0.3 FTP_USER_NAME=player FTP_PASSWORD=Secret7 \
    DISPLAY_ON_MONITOR=0 DISPLAY_BORDER_TOP_BOTTOM=0 \
    DISPLAY_BORDER_LEFT_RIGHT=0 SLIDE_SHOW=60 USE_STANDARD_SLIDE_PLAYLIST=N \
    USE_ALTERNATE_SLIDE_PLAYLIST=N VIDEO_SHOW=0 USE_STANDARD_VIDEO_PLAYLIST=N \
    USE_ALTERNATE_VIDEO_PLAYLIST=N MAX_MOVIE_TIME=0 ALTERNATE_SHOW_START_HOUR=-1 \
    ALTERNATE_SHOW_END_HOUR=-1 USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS=N \
    FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE=N "$@" >"$folder/Tovashel.Set"
}
cpu_seconds() {  # pid: user + system time so far
  awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$1/stat"
}

layout "$work/status" STATUS_UPLOAD_MINUTES=5
layout "$work/plain"
mkdir -p "$work/server"
/usr/bin/python3 -u - "$work" <<'PY' &
# pyftpdlib with a time stamp on every command it receives.
import sys, time
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
work = sys.argv[1]
log = open(work + "/commands", "a", buffering=1)
class Logged(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        log.write("%.6f %d %s\n" % (time.monotonic(), id(self), cmd))
        return super().pre_process_command(line, cmd, arg)
    def on_file_received(self, file):
        log.write("%.6f %d RECEIVED\n" % (time.monotonic(), id(self)))
authorizer = DummyAuthorizer()
authorizer.add_user("player", "Secret7", work + "/server", perm="elradfmwMT")
Logged.authorizer = authorizer
import logging; logging.basicConfig(level=logging.ERROR)
FTPServer(("127.0.0.3", 21), Logged).serve_forever()
PY
server=$!
sleep 1
clock=(env LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1
       "FAKETIME=@2026-12-14 10:00:00 x60" FAKETIME_DONT_FAKE_MONOTONIC=1)
(cd "$work/status" && exec "${clock[@]}" "$root/build/tovashel" 2>/dev/null) &
with=$!
(cd "$work/plain" && exec "${clock[@]}" "$root/build/tovashel" 2>/dev/null) &
without=$!
sleep 10
with_start=$(cpu_seconds "$with"); without_start=$(cpu_seconds "$without")
mark=$(python3 -c 'import time; print(time.monotonic())')
sleep "$seconds"
with_end=$(cpu_seconds "$with"); without_end=$(cpu_seconds "$without")
kill -TERM "$with" "$without"
wait "$with" "$without" 2>/dev/null || true

python3 - "$work/commands" "$mark" "$with_start" "$with_end" "$without_start" "$without_end" <<'PY'
import sys, statistics
path, mark = sys.argv[1], float(sys.argv[2])
w0, w1, p0, p1 = map(float, sys.argv[3:7])
runs = {}
for line in open(path):
    t, who, cmd = line.split()
    t = float(t)
    if t < mark: continue
    runs.setdefault(who, []).append((t, cmd))
whole = [r for r in runs.values() if r[0][1] == "USER" and any(c == "QUIT" for _, c in r)
         and sum(c == "RNTO" for _, c in r) == 2]
walls = [(r[-1][0] - r[0][0]) * 1000 for r in whole]
n = len(whole)
print("status runs seen whole by the server: %d (connections %d)" % (n, len(runs)))
print("process CPU over the window: with status %.2f s, without %.2f s" % (w1 - w0, p1 - p0))
if n:
    print("CPU per status run (difference / runs): %.1f ms" % ((w1 - w0 - (p1 - p0)) * 1000 / n))
    print("FTP exchange per run, USER to QUIT as the server saw it: median %.1f ms, highest %.1f ms"
          % (statistics.median(walls), max(walls)))
PY
