#!/usr/bin/env bash
# The user unit as the service manager runs it: a restart command from the
# head office closes the player with exit code 75, which the unit's
# RestartForceExitStatus starts again; the new player's status reports the
# command done, and it is not done a second time. The site's FTP server is
# the tests' pyftpdlib server on port 21 of a loopback address, the clock
# runs sixty times as fast, so a status run comes every five seconds.
#   restart_command_test.sh UNIT_FILE BINARY FTP_SERVER_SCRIPT
# Exit 77 (skipped) when not root (systemd needs its marker of a booted
# system, which only root can make, and the server port 21) or without
# systemd, libfaketime or pyftpdlib.
set -uo pipefail
unit=$1 binary=$2 ftp_script=$3
faketime=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1
if [ "$(id -u)" -ne 0 ]; then echo "skipped: needs root"; exit 77; fi
if [ ! -x /lib/systemd/systemd ] || [ ! -e "$faketime" ]; then echo "skipped: no systemd or libfaketime"; exit 77; fi
/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null || { echo "skipped: no pyftpdlib"; exit 77; }

work=$(mktemp -d)
ftp_pid=
source "$(dirname "$0")/user_manager.sh"
cleanup() {
  stop_user_manager
  if [ -n "$ftp_pid" ]; then kill "$ftp_pid" 2>/dev/null; wait "$ftp_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- program log"; cat "$HOME/Tovashel/Logs/Tovashel.Log" 2>/dev/null
  echo "--- status"; cat "$site/Tovashel-Status.txt" 2>/dev/null
  exit 1
}

host=127.81.$(($$ >> 8 & 255)).$(($$ & 255 | 1))
site=$work/server/Unit\ Test
mkdir -p "$site"
/usr/bin/python3 "$ftp_script" --root "$work/server" --port-file "$work/port" --host "$host" --port 21 &
ftp_pid=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || fail "the FTP server did not start"

install_unit "$unit" "[Service]
ExecStart=
ExecStart=$binary
Environment=LD_PRELOAD=$faketime \"FAKETIME=@2026-12-14 10:00:00 x60\" FAKETIME_DONT_FAKE_MONOTONIC=1 PULSE_SERVER=${PULSE_SERVER:-}
# How each run ended, as systemd judged it.
ExecStopPost=/bin/sh -c 'echo \"\$\$SERVICE_RESULT \$\$EXIT_CODE \$\$EXIT_STATUS\" >>$work/ends'"

settings=(SITE_ID_STRING=Unit_Test DEBUG_LOGGING=N ENABLE_SHOW_LOGGING=Y START_MINIMIZED=N STARTUP_DELAY=0
  AUTO_TRANSFER_MODE=0 DISPLAY_ON_MONITOR=0 DISPLAY_BORDER_TOP_BOTTOM=0 DISPLAY_BORDER_LEFT_RIGHT=0
  USE_STANDARD_SLIDE_PLAYLIST=N USE_ALTERNATE_SLIDE_PLAYLIST=N USE_STANDARD_VIDEO_PLAYLIST=N
  USE_ALTERNATE_VIDEO_PLAYLIST=N MAX_MOVIE_TIME=0 ALTERNATE_SHOW_START_HOUR=-1 ALTERNATE_SHOW_END_HOUR=-1
  USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS=N FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE=N SLIDE_SHOW=60 VIDEO_SHOW=0
  FTP_HOST=$host FTP_USER_NAME=player FTP_PASSWORD=Secret7 STATUS_UPLOAD_MINUTES=5)
printf '%s\r\n' "${settings[@]}" >"$HOME/Tovashel/Tovashel.Set"
ffmpeg -loglevel error -y -f lavfi -i color=c=blue:size=320x180 -frames:v 1 "$HOME/Tovashel/Slides/a.jpg" \
  || fail "ffmpeg"
# Written at 08:00 UTC: within the day before the player's 10:00 whatever its zone.
printf 'Tovashel-Commands 1\n1 2026-12-14T08:00Z restart\n' >"$site/Tovashel-Commands.txt"

start_user_manager || fail "the user manager did not start"
timeout 120 systemctl --user start tovashel.service || fail "the unit did not start"
first_pid=$(systemctl --user show -p MainPID --value tovashel.service)
restarted=0
for _ in $(seq 1 600); do
  pid=$(systemctl --user show -p MainPID --value tovashel.service)
  state=$(systemctl --user show -p SubState --value tovashel.service)
  if [ "$(systemctl --user show -p NRestarts --value tovashel.service)" -ge 1 ] && [ "$state" = running ] &&
     [ "$pid" != 0 ] && [ "$pid" != "$first_pid" ]; then
    restarted=1
    break
  fi
  sleep 0.1
done
[ "$restarted" -eq 1 ] || fail "no new player after the restart command (first PID $first_pid, now ${pid:-?})"
first_end=$(head -n1 "$work/ends" 2>/dev/null)
[ "$first_end" = "success exited 75" ] || fail "the first run ended as [$first_end], not by exit code 75 as a success"

# The new player's status reports it; a few more runs do not do it again.
rm -f "$site/Tovashel-Status.txt"
for _ in $(seq 1 300); do
  grep -q '^command_done=1 restart done ' "$site/Tovashel-Status.txt" 2>/dev/null && break
  sleep 0.1
done
grep -q '^command_done=1 restart done ' "$site/Tovashel-Status.txt" 2>/dev/null ||
  fail "the status after the restart does not report it done"
sleep 12
[ "$(systemctl --user show -p MainPID --value tovashel.service)" = "$pid" ] || fail "the player restarted again"
requested=$(grep -c 'Restart Requested By Command' "$HOME/Tovashel/Logs/Tovashel.Log")
[ "$requested" -eq 1 ] || fail "the restart was asked for $requested times"
echo "restarted by command: ok"
