#!/usr/bin/env bash
# The real binary under a headless Wayland kiosk compositor: a slide and then
# a video must be painted on the compositor's own screenshot, and SIGTERM must
# end the player with exit 0.
#   tests/display/wayland_test.sh path/to/tovashel
set -euo pipefail
binary=$(realpath "$1")
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket=tovashel-test-$$
weston --backend=headless-backend.so --use-pixman --debug --socket="$socket" --width=1280 --height=720 \
  >"$work/weston.log" 2>&1 &
weston=$!
player=
cleanup() {
  [ -n "$player" ] && kill -KILL "$player" 2>/dev/null
  kill "$weston" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do
  [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || { echo "weston did not start"; cat "$work/weston.log"; exit 1; }
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
unset DISPLAY

layout() {  # folder, SLIDE_SHOW, VIDEO_SHOW
  mkdir -p "$1/Slides" "$1/Videos"
  printf '%s\r\n' SITE_ID_STRING=Wayland DEBUG_LOGGING=N ENABLE_SHOW_LOGGING=Y START_MINIMIZED=Y \
    STARTUP_DELAY=0 AUTO_TRANSFER_MODE=0 DISPLAY_ON_MONITOR=0 DISPLAY_BORDER_TOP_BOTTOM=0 \
    DISPLAY_BORDER_LEFT_RIGHT=0 "SLIDE_SHOW=$2" USE_STANDARD_SLIDE_PLAYLIST=N \
    USE_ALTERNATE_SLIDE_PLAYLIST=N "VIDEO_SHOW=$3" USE_STANDARD_VIDEO_PLAYLIST=N \
    USE_ALTERNATE_VIDEO_PLAYLIST=N MAX_MOVIE_TIME=0 ALTERNATE_SHOW_START_HOUR=-1 \
    ALTERNATE_SHOW_END_HOUR=-1 USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS=N \
    FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE=N >"$1/Tovashel.Set"
}

# The share of the compositor's screen in about `colour` (0..1).
share_of() {
  local shots=$work/shots
  rm -rf "$shots" && mkdir -p "$shots"
  (cd "$shots" && timeout 10 weston-screenshooter >/dev/null 2>&1) || true
  local shot
  shot=$(ls "$shots"/*.png 2>/dev/null | head -1)
  [ -n "$shot" ] || { echo 0; return; }
  convert "$shot" -alpha off -fuzz 25% -fill white -opaque "$1" -fill black +opaque white -format '%[fx:mean]' info:
}

# Runs the player in `folder` until at least a fifth of the screen shows
# `colour`, then ends it by SIGTERM.
check_painted() {  # name, folder, colour
  local name=$1 folder=$2 colour=$3 share=0
  (cd "$folder" && exec "$binary" >"$work/$name.out" 2>&1) &
  player=$!
  for _ in $(seq 60); do
    share=$(share_of "$colour")
    if [ "$(echo "$share > 0.2" | bc -l)" = 1 ]; then break; fi
    sleep 0.5
  done
  kill -TERM "$player"
  local rc=0
  timeout 15 tail --pid="$player" -f /dev/null || rc=124
  wait "$player" || rc=$?
  player=
  if [ "$(echo "$share > 0.2" | bc -l)" != 1 ]; then
    echo "FAIL $name: $colour covers $share of the screen"; cat "$work/$name.out"; exit 1
  fi
  if [ "$rc" -ne 0 ]; then echo "FAIL $name: SIGTERM gave exit $rc"; exit 1; fi
  grep -q "Close Requested By Signal 15" "$folder/Logs/Tovashel.Log" || { echo "FAIL $name: no signal line"; exit 1; }
  echo "ok $name: $colour covers $share of the screen; SIGTERM exit 0"
}

layout "$work/slide" 5 0
convert -size 1280x720 xc:red "$work/slide/Slides/red.jpg"
check_painted slide "$work/slide" red

layout "$work/video" 0 -1
ffmpeg -loglevel error -y -f lavfi -i color=c=lime:size=1280x720:rate=25:duration=10 \
  -c:v libx264 -pix_fmt yuv420p "$work/video/Videos/green.mp4"
check_painted video "$work/video" lime
