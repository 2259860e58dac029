#!/usr/bin/env bash
# The user unit as the service manager runs it: a player that ends by an
# exception in an event handler is started again by systemd's
# Restart=on-failure. A private user manager (systemd --user, with its own
# runtime, configuration and home folders) runs the packaged unit, with a
# drop-in that names the build's binary and preloads the fault; the clock
# runs twelve times faster so that the fault's box closes itself in seconds.
#   restart_on_failure_test.sh UNIT_FILE BINARY FAULT_LIBRARY
# Exit 77 (skipped) when not root (systemd needs its marker of a booted
# system, which only root can make) or without systemd.
set -uo pipefail
unit=$1 binary=$2 fault=$3
faketime=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1
if [ "$(id -u)" -ne 0 ]; then echo "skipped: needs root"; exit 77; fi
if [ ! -x /lib/systemd/systemd ] || [ ! -e "$faketime" ]; then echo "skipped: no systemd or libfaketime"; exit 77; fi

work=$(mktemp -d)
source "$(dirname "$0")/user_manager.sh"
cleanup() {
  stop_user_manager
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- program log"; cat "$HOME/Tovashel/Logs/Tovashel.Log" 2>/dev/null; exit 1; }

install_unit "$unit" "[Service]
ExecStart=
ExecStart=$binary
Environment=LD_PRELOAD=$faketime:$fault \"FAKETIME=+0 x12\" PULSE_SERVER=${PULSE_SERVER:-}
# How each run ended, as systemd judged it.
ExecStopPost=/bin/sh -c 'echo \"\$\$SERVICE_RESULT \$\$EXIT_CODE \$\$EXIT_STATUS\" >>$work/ends'"

# A slide shows; getting the interval video ready, two seconds before it is
# due, throws. (The faked clock also speeds up GStreamer's clock, whose waits
# then never end: no video could play to its end here.)
settings=(SITE_ID_STRING=Test DEBUG_LOGGING=Y ENABLE_SHOW_LOGGING=Y START_MINIMIZED=N STARTUP_DELAY=0
  AUTO_TRANSFER_MODE=0 DISPLAY_ON_MONITOR=0 DISPLAY_BORDER_TOP_BOTTOM=0 DISPLAY_BORDER_LEFT_RIGHT=0
  USE_STANDARD_SLIDE_PLAYLIST=N USE_ALTERNATE_SLIDE_PLAYLIST=N USE_STANDARD_VIDEO_PLAYLIST=N
  USE_ALTERNATE_VIDEO_PLAYLIST=N MAX_MOVIE_TIME=0 ALTERNATE_SHOW_START_HOUR=-1 ALTERNATE_SHOW_END_HOUR=-1
  USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS=N FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE=N SLIDE_SHOW=5 VIDEO_SHOW=2)
printf '%s\r\n' "${settings[@]}" >"$HOME/Tovashel/Tovashel.Set"
ffmpeg -loglevel error -y -f lavfi -i color=c=blue:size=320x180 -frames:v 1 "$HOME/Tovashel/Slides/a.jpg" \
  || fail "ffmpeg"
ffmpeg -loglevel error -y -f lavfi -i color=c=green:size=320x180:rate=25:duration=2 \
  -c:v libx264 -pix_fmt yuv420p "$HOME/Tovashel/Videos/a-handler-fault.mp4" || fail "ffmpeg"

start_user_manager || fail "the user manager did not start"

# Returns once the player said READY=1.
timeout 120 systemctl --user start tovashel.service || fail "the unit did not start"
restarted=0
for _ in $(seq 1 400); do
  restarts=$(systemctl --user show -p NRestarts --value tovashel.service)
  if [ "${restarts:-0}" -ge 1 ]; then restarted=1; break; fi
  sleep 0.1
done
[ "$restarted" -eq 1 ] || fail "no restart after the player failed (NRestarts=${restarts:-?})"
# Ended by its own exit code, not killed by the watchdog for a show that hung.
first_end=$(head -n1 "$work/ends" 2>/dev/null)
[ "$first_end" = "exit-code exited 1" ] || fail "the first run ended as [$first_end], not by exit code 1"
# The new player comes up again and runs its show (until its own fault).
for _ in $(seq 1 300); do
  [ "$(systemctl --user show -p SubState --value tovashel.service)" = running ] && break
  sleep 0.1
done
[ "$(systemctl --user show -p SubState --value tovashel.service)" = running ] || fail "the restarted player does not run"
starts=$(grep -c ' BOJ ' "$HOME/Tovashel/Logs/Tovashel.Log")
[ "$starts" -ge 2 ] || fail "the program log shows $starts starts"
echo "restarted after failing: ok"
