#!/usr/bin/env bash
# Frames a viewer sees, at the fixed 720 x 570 window and at full screen on a
# 1920 x 1080 screen, for the player and for gst-play-1.0 scaled into the same
# picture, taking turns in one run; and the freezes at changes between 4K
# items (continuous videos, slide -> interval video -> slide).
#   bench/bench_full_screen.sh        (after scripts/build; binary $BUILD_DIR/tovashel)
# The clips have a left strip that changes colour at every frame; one screen
# pixel in the strip is read at about 1 kHz (bench_screen_sampler) and every
# change of more than 60 (sum of the channels' differences) is a frame shown.
# The clips take minutes to encode on two cores: they are kept in
# $BENCH_MEDIA (default $BUILD_DIR/bench-media) for the next run.
#   SIZES="fixed full"   the sizes to measure
#   CLIPS="hd30 hd60 uhd30-a phone30"   the clips for frames per second; phone30 is
#                        hd30's kind stored 1920 x 1080 and tagged to turn a
#                        quarter (a phone's portrait clip), shown upright
#   CHANGES=1            also the changes between 4K items
#   STEADY_SECONDS=8     seconds counted per clip and player, after SETTLE_SECONDS=2
#   CHANGE_SECONDS=40    seconds of two 4K clips in turn as continuous videos
#   PLAYER_BINARY        another build of the player, e.g. to compare (DISPLAY_FULL_SCREEN needs this one)
#   SLIDES=1             also slide -> 4K interval video -> slide (about 2.5 minutes a size)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build}
case $build in /*) ;; *) build="$root/$build" ;; esac
binary=${PLAYER_BINARY:-$build/tovashel}
sampler=$build/bench/bench_screen_sampler
media=${BENCH_MEDIA:-$build/bench-media}
sizes=${SIZES:-fixed full}
steady_seconds=${STEADY_SECONDS:-8}
settle_seconds=${SETTLE_SECONDS:-2}
change_seconds=${CHANGE_SECONDS:-40}
with_slides=${SLIDES:-1}
clips=${CLIPS:-hd30 hd60 uhd30-a phone30}
with_changes=${CHANGES:-1}
for program in "$binary" "$sampler"; do
  [ -x "$program" ] || { echo "missing $program: build it first (scripts/build)" >&2; exit 1; }
done
source scripts/lib/xvfb.sh
source scripts/lib/pulse.sh

work=$(mktemp -d)
wait_poll=0.2
source bench/lib/processes.sh
source bench/lib/screen.sh

# --- media ----------------------------------------------------------------------

# A clip of moving noise over a test picture, its left tenth a strip whose
# colour changes at every frame; green never falls below 64, so the strip is
# never black. PHASE sets the colours apart between two clips.
make_clip() {  # file, WxH, rate, bitrate, phase[, ffmpeg's rotate tag]
  local file=$1 size=$2 rate=$3 bitrate=$4 phase=$5 rotate=${6:-} w=${2%x*} h=${2#*x}
  [ -s "$file" ] && return 0
  note "encoding $(basename "$file") (once; kept in $media)"
  ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=$rate" \
    -f lavfi -i "nullsrc=size=16x16:rate=$rate,format=rgb24,geq=r='mod(N*97+$phase,256)':g='64+mod(N*53+$phase,192)':b='mod(N*181,256)'" \
    -filter_complex "[0]noise=alls=10:allf=t[bg];[1]scale=$((w / 10)):$h:flags=neighbor[s];[bg][s]overlay=0:0:shortest=1" \
    -t 12 -c:v libx264 -preset veryfast -b:v "$bitrate" -maxrate "$bitrate" -bufsize "$bitrate" -pix_fmt yuv420p \
    "$file.part.mp4"
  if [ -n "$rotate" ]; then
    # ffmpeg's 270 (counter-clockwise) is GStreamer's rotate-90: the stored
    # left strip comes to the top of the upright picture.
    ffmpeg -loglevel error -y -i "$file.part.mp4" -c copy -metadata:s:v:0 rotate="$rotate" "$file.turned.mp4"
    mv "$file.turned.mp4" "$file.part.mp4"
  fi
  mv "$file.part.mp4" "$file"
}

clip_of() {  # name: makes the clip of that name
  case $1 in
    hd30) make_clip "$media/hd30.mp4" 1920x1080 30 8M 0 ;;
    hd60) make_clip "$media/hd60.mp4" 1920x1080 60 12M 0 ;;
    uhd30-a) make_clip "$media/uhd30-a.mp4" 3840x2160 30 25M 0 ;;
    uhd30-b) make_clip "$media/uhd30-b.mp4" 3840x2160 30 25M 101 ;;
    phone30) make_clip "$media/phone30.mp4" 1920x1080 30 8M 0 270 ;;
  esac
}

make_media() {
  local name
  mkdir -p "$media"
  for name in $clips; do clip_of "$name"; done
  if [ "$with_changes" = 1 ]; then
    clip_of uhd30-a
    clip_of uhd30-b
    [ -s "$media/uhd-slide.jpg" ] || /usr/bin/convert -size 3840x2160 xc:'#c03070' "$media/uhd-slide.jpg"
  fi
}

# --- the player -------------------------------------------------------------------

program_folder() {  # folder, KEY=VALUE...
  local folder=$1 line key override lines=()
  shift
  rm -rf "$folder"
  mkdir -p "$folder/Slides" "$folder/Videos"
  for line in SITE_ID_STRING=Bench DEBUG_LOGGING=N ENABLE_SHOW_LOGGING=Y START_MINIMIZED=N STARTUP_DELAY=0 \
    AUTO_TRANSFER_MODE=0 DISPLAY_ON_MONITOR=0 DISPLAY_BORDER_TOP_BOTTOM=0 DISPLAY_BORDER_LEFT_RIGHT=0 \
    DISPLAY_LEFT_SHIFT=0 DISPLAY_TOP_SHIFT=0 SLIDE_SHOW=0 USE_STANDARD_SLIDE_PLAYLIST=N \
    USE_ALTERNATE_SLIDE_PLAYLIST=N VIDEO_SHOW=-1 USE_STANDARD_VIDEO_PLAYLIST=N USE_ALTERNATE_VIDEO_PLAYLIST=N \
    MAX_MOVIE_TIME=0 ALTERNATE_SHOW_START_HOUR=-1 ALTERNATE_SHOW_END_HOUR=-1 \
    USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS=N FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE=N; do
    key=${line%%=*}
    for override in "$@"; do
      [ "${override%%=*}" = "$key" ] && line=$override
    done
    lines+=("$line")
  done
  [ "$size" = full ] && lines+=(DISPLAY_FULL_SCREEN=Y)
  printf '%s\r\n' "${lines[@]}" >"$folder/Tovashel.Set"
}

start_player() {  # folder -> player_pid
  (cd "$1" && exec "$binary" </dev/null >"$1/output.txt" 2>&1) &
  player_pid=$!
  started_pids+=("$player_pid")
}

# --- runs -------------------------------------------------------------------------

# Samples the strip for STEADY_SECONDS of a process already playing; the CPU of
# the process and the X server over the same stretch -> a result line.
measure_steady() {  # pid, point, label
  local pid=$1 x y before x_before after x_after record=$work/steady.samples
  read -r x y <<<"$2"
  sleep "$settle_seconds"
  before=$(cpu_seconds "$pid") x_before=$(cpu_seconds "$xvfb_pid")
  "$sampler" "$x" "$y" --seconds "$steady_seconds" >"$record"
  after=$(cpu_seconds "$pid") x_after=$(cpu_seconds "$xvfb_pid")
  read -r frames median lowest longest _ _ <<<"$(count_frames "$record")"
  printf '%s %s %s %s %s %.2f %.2f\n' "$3" "$frames" "$median" "$lowest" "$longest" \
    "$(echo "($after - $before) / $steady_seconds" | bc -l)" "$(echo "($x_after - $x_before) / $steady_seconds" | bc -l)"
}

steady_player() {  # clip -> result line
  local folder=$work/steady-player
  program_folder "$folder"
  cp "$media/$1" "$folder/Videos/"
  start_player "$folder"
  wait_until 60 "the player's first video" have_shown "$folder" 1
  measure_steady "$player_pid" "$(strip_point "$(picture)")" player
  stop_process "$player_pid"
}

steady_reference() {  # clip -> result line
  local w h reference sink place
  read -r w h _ _ <<<"$(picture)"
  # Its window has the picture's size, at the screen's corner.
  sink="videoscale ! video/x-raw,width=$w,height=$h ! videoconvert ! ximagesink"
  place="$w $h 0 0"
  if [ "${portrait:-0}" = 1 ]; then
    # Scaled as stored to the picture's size turned, then turned by
    # GStreamer's own videoflip as the tag says: the same picture. The window,
    # made before the tag arrives, keeps the stored shape; the upright frame
    # is drawn into it centred across, from its top row.
    sink="videoscale ! video/x-raw,width=$h,height=$w ! videoflip video-direction=auto ! videoconvert ! ximagesink"
    place="$w $h $(((h - w) / 2)) 0"
  fi
  gst-play-1.0 -q --videosink="$sink" "$media/$1" "$media/$1" </dev/null >"$work/reference.txt" 2>&1 &
  reference=$!
  started_pids+=("$reference")
  wait_until 60 "the gst-play-1.0 window" gst_window
  measure_steady "$reference" "$(strip_point "$place")" gst-play-1.0
  stop_process "$reference"
}

# Two 4K clips in turn as continuous videos -> "FRAMES EXPECTED LONGEST FREEZES BLACK".
changes_continuous() {
  local folder=$work/changes x y record=$work/changes.samples
  program_folder "$folder"
  cp "$media/uhd30-a.mp4" "$media/uhd30-b.mp4" "$folder/Videos/"
  start_player "$folder"
  wait_until 60 "the player's first video" have_shown "$folder" 1
  read -r x y <<<"$(strip_point "$(picture)")"
  "$sampler" "$x" "$y" --seconds "$change_seconds" >"$record"
  stop_process "$player_pid"
  read -r frames _ _ longest freezes black <<<"$(count_frames "$record")"
  echo "$frames $((change_seconds * 30)) $longest $freezes $black $(($(shown "$folder")))"
}

# 5-second 4K slides, and a 4K interval video two minutes after the start:
# sampled from before the video is due until after the slide is back ->
# "FRAMES LONGEST FREEZES BLACK". A slide's own 5 s without a change is no freeze.
changes_slides() {
  local folder=$work/slides x y record=$work/slides.samples sampling
  program_folder "$folder" SLIDE_SHOW=5 VIDEO_SHOW=2
  cp "$media/uhd-slide.jpg" "$folder/Slides/"
  cp "$media/uhd30-a.mp4" "$folder/Videos/"
  start_player "$folder"
  wait_until 60 "the player's first slide" have_shown "$folder" 1
  read -r x y <<<"$(strip_point "$(picture)")"
  sleep 105
  "$sampler" "$x" "$y" --seconds 45 >"$record" &
  sampling=$!
  started_pids+=("$sampling")
  wait_until 60 "the interval video" grep -q 'uhd30-a' "$folder/Logs/VidShows.Log"
  wait_until 60 "the slide after the video" sh -c "tail -n1 '$folder/Logs/VidShows.Log' | grep -q uhd-slide"
  sleep 2
  stop_process "$sampling"
  stop_process "$player_pid"
  read -r frames _ _ longest freezes black <<<"$(count_frames "$record" 4000)"
  echo "$frames $longest $freezes $black"
}

# --- the run ----------------------------------------------------------------------

make_media
start_xvfb 1920x1080x24
start_pulse
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
steady_rows=()
change_rows=()
for size in $sizes; do
  for clip in $clips; do
    portrait=0
    [ "$clip" = phone30 ] && portrait=1
    note "$size: $clip, the player then gst-play-1.0"
    steady_rows+=("$size $clip $(steady_player "$clip.mp4")")
    steady_rows+=("$size $clip $(steady_reference "$clip.mp4")")
  done
  portrait=0
  [ "$with_changes" = 1 ] || continue
  note "$size: two 4K clips in turn as continuous videos, $change_seconds s"
  change_rows+=("$size continuous $(changes_continuous)")
  if [ "$with_slides" = 1 ]; then
    note "$size: 4K slides and a 4K interval video (two minutes until it is due)"
    change_rows+=("$size slides $(changes_slides)")
  fi
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "Frames shown, sampled at the strip's pixel at ~1 kHz ($binary; Xvfb 1920x1080; ${steady_seconds} s after ${settle_seconds} s)"
echo "fixed: 720x570 surface, picture 720x405; full: DISPLAY_FULL_SCREEN=Y, picture 1920x1080; gst-play-1.0 scaled to the same picture"
printf '%-6s %-8s %-13s %7s %8s %8s %10s %8s %8s %8s\n' size clip program frames "fps med" lowest "freeze ms" CPU-s/s X-s/s "CPU+X"
for row in "${steady_rows[@]}"; do
  read -r size clip program frames median lowest longest cpu x <<<"$row"
  printf '%-6s %-8s %-13s %7s %8s %8s %10s %8s %8s %8.2f\n' "$size" "$clip" "$program" "$frames" "$median" "$lowest" \
    "$longest" "$cpu" "$x" "$(echo "$cpu + $x" | bc -l)"
done
echo
echo "Changes between 4K items, the player (a freeze: no new frame for over 100 ms; black: samples with every channel below 40)"
for row in ${change_rows[@]+"${change_rows[@]}"}; do
  set -- $row
  if [ "$2" = continuous ]; then
    printf '%-6s two 4K clips in turn, %s s: %s frames shown of %s, longest freeze %s ms, %s freezes, %s black samples (%s items shown)\n' \
      "$1" "$change_seconds" "$3" "$4" "$5" "$6" "$7" "$8"
  else
    printf '%-6s 4K slide -> 4K interval video -> slide: %s frames, longest freeze %s ms, %s freezes, %s black samples\n' \
      "$1" "$3" "$4" "$5" "$6"
  fi
done
echo "load average before: $load_before; after: $load_after; $(nproc) cores"
printf 'benchmark time: %d s\n' $((SECONDS - started))
