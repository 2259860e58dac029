#!/usr/bin/env bash
# What a viewer sees when the player goes from one item to the next: how long
# a point of the picture shows neither item ("black") and how late the next
# item comes ("gap"), for videos back to back, slides, and interval videos
# between slides; beside it gst-play-1.0 on the same clips; and the CPU cost of
# steady 1080p30 playback, the player against gst-play-1.0. A pixel sampler
# reads the X screen, so whatever build of the player is there gets measured.
#   bench/bench_seamless.sh [changes]    (after scripts/build; binary $BUILD_DIR/tovashel)
# changes (default 20): changes between videos back to back, for the player
# and for gst-play-1.0. INTERVAL_VIDEOS (default 3): interval videos among
# the slides. One comes two minutes after the last one ended (VIDEO_SHOW
# allows no less), so two players take turns, a minute apart, on the two
# halves of the screen. About eight minutes with the defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
changes=${1:-20}
interval_videos=${INTERVAL_VIDEOS:-3}
# CPU_ONLY=1: only the steady playback's CPU, player against gst-play-1.0.
cpu_only=${CPU_ONLY:-0}
build=${BUILD_DIR:-build}
case $build in /*) ;; *) build="$root/$build" ;; esac
binary=$build/tovashel
sampler=$build/bench/bench_screen_sampler
for program in "$binary" "$sampler"; do
  [ -x "$program" ] || { echo "missing $program: build it first (scripts/build)" >&2; exit 1; }
done
source scripts/lib/xvfb.sh
source scripts/lib/pulse.sh

clip_seconds=3
slide_seconds=5
# Half the time from one interval video to the next of the same player.
turn_seconds=62
# The steady stretch of the 20-second 1080p clip: after its start, before its end.
cpu_settle=3
cpu_window=12

work=$(mktemp -d)
source bench/lib/processes.sh

# --- media --------------------------------------------------------------------

make_media() {
  local media=$work/media colour
  mkdir -p "$media"
  for colour in red blue; do
    ffmpeg -loglevel error -y -f lavfi -i "color=c=$colour:size=1280x720:rate=30:duration=$clip_seconds" \
      -c:v libx264 -pix_fmt yuv420p "$media/$colour.mp4"
  done
  for colour in lime yellow; do
    /usr/bin/convert -size 1920x1080 "xc:$colour" "$media/$colour.jpg"
  done
  # Moving pictures and sound, so decoding costs what real content costs.
  ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=20 \
    -f lavfi -i sine=frequency=440:duration=20 -c:v libx264 -preset veryfast -pix_fmt yuv420p \
    -c:a aac -shortest "$media/steady.mp4"
}

# --- the player -----------------------------------------------------------------

# A program folder; KEY=VALUE arguments replace the defaults.
program_folder() {  # folder, KEY=VALUE...
  local folder=$1 line key override lines=()
  shift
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
  printf '%s\r\n' "${lines[@]}" >"$folder/Tovashel.Set"
}

start_player() {  # folder -> player_pid
  (cd "$1" && exec "$binary" </dev/null >"$1/output.txt" 2>&1) &
  player_pid=$!
  started_pids+=("$player_pid")
}

shown() {  # folder: entries in the show log so far (its first line is a heading)
  local lines
  lines=$(wc -l 2>/dev/null <"$1/Logs/VidShows.Log") || lines=1
  echo $((lines > 0 ? lines - 1 : 0))
}
have_shown() { [ "$(shown "$1")" -ge "$2" ]; }  # folder, entries

# --- windows --------------------------------------------------------------------

viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# "ID WIDTH HEIGHT X Y" (X, Y on the screen) of the windows under PARENT (the
# root when not given) whose title matches the awk pattern.
windows() {  # pattern, parent
  local list=(xwininfo -children -root)
  [ -n "${2:-}" ] && list=(xwininfo -children -id "$2")
  "${list[@]}" 2>/dev/null | awk -v want="$1" '
    /^ +0x[0-9a-f]+ / {
      title = $0
      if (title ~ /^ +0x[0-9a-f]+ \(has no name\)/) title = ""
      else { sub(/^ +0x[0-9a-f]+ "/, "", title); sub(/": \(.*$/, "", title) }
      if (title !~ want) next
      size = ""
      for (i = 2; i < NF; i++) if ($i ~ /^[0-9]+x[0-9]+[-+]/) { size = $i; at = $(i + 1) }
      if (size == "") next
      split(size, wh, /[x+-]/)
      sub(/^\+/, "", at); split(at, xy, "+")
      print $1, wh[1], wh[2], xy[1], xy[2]
    }'
}

of_process() {  # pid: keeps the lines of windows() that are that process's
  local ids
  ids=$(xdotool search --all --pid "$1" --name . 2>/dev/null | while read -r id; do printf '0x%x\n' "$id"; done)
  [ -n "$ids" ] && grep -F -w -e "$ids"
}

largest_viewable() {  # lines of windows(): the viewable one of largest area
  local id w h x y best="" area=0
  while read -r id w h x y; do
    viewable "$id" || continue
    if [ $((w * h)) -gt "$area" ]; then area=$((w * h)) best="$id $w $h $x $y"; fi
  done
  [ -n "$best" ] && echo "$best"
}

# The display window of a player ("ID WIDTH HEIGHT X Y"): titled "Video
# Player" alone (the console's title goes on with the site name).
display_window() { windows '^Video Player$' | of_process "$1" | largest_viewable; }  # pid

# Its picture surface: its largest child, unless that is too small to hold
# a picture (then the pictures are drawn in the window itself).
picture_surface() {  # pid
  local id w h x y sw sh sx sy
  read -r id w h x y <<<"$(display_window "$1")" || return 1
  read -r _ sw sh sx sy <<<"$(windows '' "$id" | largest_viewable)" || true
  if [ -n "${sw:-}" ] && [ "$sw" -ge 64 ] && [ "$sh" -ge 64 ]; then
    echo "$id $sw $sh $sx $sy"
  else
    echo "$id $w $h $x $y"
  fi
}

# The centre of a player's picture; fails until it is on the screen, and
# when a console covers it.
picture_point() {  # pid -> "X Y"
  local id w h x y px py
  read -r _ w h x y <<<"$(picture_surface "$1")" || return 1
  px=$((x + w / 2)) py=$((y + h / 2))
  while read -r id w h x y; do
    if [ -z "$id" ] || ! viewable "$id"; then continue; fi
    if [ "$px" -ge "$x" ] && [ "$px" -lt $((x + w)) ] && [ "$py" -ge "$y" ] && [ "$py" -lt $((y + h)) ]; then
      echo "a console covers the picture's centre $px,$py" >&2
      return 1
    fi
  done <<<"$(windows '^Video Player, ')"
  echo "$px $py"
}

window_centre() {  # title pattern -> "X Y"
  local id w h x y
  read -r id w h x y <<<"$(windows "$1" | largest_viewable)" || return 1
  [ -n "$id" ] && echo "$((x + w / 2)) $((y + h / 2))"
}

# --- sampling -------------------------------------------------------------------

start_sampler() {  # x, y, file -> sampler_pid; the file.point gets "X Y"
  "$sampler" "$1" "$2" >"$3" &
  sampler_pid=$!
  started_pids+=("$sampler_pid")
  echo "$1 $2" >"$3.point"
}

# Each change from one item to another in a sampler record, one a line:
#   KIND BLACK_MS GAP_MS UNCERTAINTY_MS
# Items are told by colour: red and blue clips, lime and yellow slides; any
# other colour (black above all) is neither item. BLACK is the time from the
# pixel leaving one item to the next item's first sample. GAP: for a change
# from a video, the next item's first sample minus the video's first minus
# the clip's length; from a slide to a slide, minus the slide interval
# (counted only when that slide itself followed a slide: after a video the
# interval starts at the video's end); from a slide to a video, the black
# time. A change from an item whose start came before the record is left out.
# UNCERTAINTY is the longest time between the samples that timed the change.
changes() {  # file
  awk -v clip="$clip_seconds" -v slide="$slide_seconds" '
    function hex(s,   i, v) {
      v = 0
      for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
      return v
    }
    function near(a, b) { return a - b <= 80 && b - a <= 80 }
    function item(rgb,   r, g, b) {
      r = hex(substr(rgb, 1, 2)); g = hex(substr(rgb, 3, 2)); b = hex(substr(rgb, 5, 2))
      if (near(r, 255) && near(g, 0) && near(b, 0)) return "red"
      if (near(r, 0) && near(g, 0) && near(b, 255)) return "blue"
      if (near(r, 0) && near(g, 255) && near(b, 0)) return "lime"
      if (near(r, 255) && near(g, 255) && near(b, 0)) return "yellow"
      return ""
    }
    function sort_of(name) { return (name == "red" || name == "blue") ? "video" : "slide" }
    BEGIN { current = ""; left = -1; samples = 0 }
    /^#/ { next }
    {
      t = $1; now = item($2); ms = $3 + 0
      if (samples++ == 0 && now != "") { current = now; first = -1; next }
      if (now == "") {
        if (current != "" && left < 0) { left = t; left_ms = ms }
        next
      }
      if (now == current) { left = -1; next }
      kind = current == "" ? "" : sort_of(current) "->" sort_of(now)
      if (kind != "" && first >= 0) {
        black = left < 0 ? 0 : (t - left) * 1000
        if (sort_of(current) == "video") gap = sprintf("%.1f", (t - first - clip) * 1000)
        else if (kind == "slide->slide") gap = entered == kind ? sprintf("%.1f", (t - first - slide) * 1000) : "-"
        else gap = sprintf("%.1f", black)
        printf "%s %.1f %s %.1f\n", kind, black, gap, (left >= 0 && left_ms > ms) ? left_ms : ms
      }
      entered = kind; current = now; first = t; left = -1
    }
  ' "$1"
}

count_changes() {  # kind, files...
  local kind=$1 file
  shift
  for file in "$@"; do changes "$file"; done | awk -v kind="$kind" '$1 == kind' | wc -l
}
have_changes() { local count=$1; shift; [ "$(count_changes "$@")" -ge "$count" ]; }  # count, kind, files...

# "N MEDIAN MAX" of the numbers on standard input ("0 - -" for none).
stats() {
  { grep -v -e '^-$' -e '^$' || true; } | sort -g | awk '
    { v[NR] = $1 }
    END {
      if (NR == 0) { print "0 - -"; exit }
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%d %.0f %.0f\n", NR, m, v[NR]
    }'
}

row_format='%-36s %7s %7s %7s %7s %7s %7s %7s %7s\n'
# One line of the table: the changes of KIND in the records.
report() {  # label, kind, files...
  local label=$1 kind=$2 file rows n black_med black_max gap_med gap_max with_black timed_med timed_max
  shift 2
  rows=$(for file in "$@"; do changes "$file"; done | awk -v kind="$kind" '$1 == kind')
  read -r n black_med black_max <<<"$(awk '{ print $2 }' <<<"$rows" | stats)"
  read -r _ gap_med gap_max <<<"$(awk '{ print $3 }' <<<"$rows" | stats)"
  read -r _ timed_med timed_max <<<"$(awk '{ print $4 }' <<<"$rows" | stats)"
  with_black=$(awk 'NF && $2 > 0' <<<"$rows" | wc -l)
  # shellcheck disable=SC2059
  printf "$row_format" "$label" "$n" "$with_black" "$black_med" "$black_max" "$gap_med" "$gap_max" "$timed_med" "$timed_max"
}

sampler_summary() {  # label, file
  local line
  line=$(grep '^# samples' "$2" | sed 's/^# //') || line="no summary"
  echo "  $1: pixel $(tr ' ' , <"$2.point"); $line"
}

# --- the runs ---------------------------------------------------------------------

player_ready() { have_shown "$1" 1 && picture_point "$2" >/dev/null 2>&1; }  # folder, pid

# Starts the player in a folder, and the sampler on its picture once the show
# has begun -> player_pid, sampler_pid.
start_watched_player() {  # folder, samples file
  local x y
  start_player "$1"
  wait_until 60 "the player's show and display window" player_ready "$1" "$player_pid"
  read -r x y <<<"$(picture_point "$player_pid")"
  start_sampler "$x" "$y" "$2"
}

# Videos back to back: the player's continuous show of the two clips.
run_player_videos() {
  local folder=$work/videos
  program_folder "$folder" SLIDE_SHOW=0 VIDEO_SHOW=-1
  cp "$work/media/red.mp4" "$work/media/blue.mp4" "$folder/Videos/"
  start_watched_player "$folder" "$work/videos.samples"
  wait_until $((changes * clip_seconds * 4 + 60)) "$changes changes between videos" \
    have_changes "$changes" 'video->video' "$work/videos.samples"
  stop_process "$sampler_pid"
  stop_process "$player_pid"
}

# The same clips as one playlist of gst-play-1.0, in a window of its own.
run_reference_videos() {
  local files=() i x y reference
  for ((i = 0; i < changes + 3; i++)); do
    if ((i % 2)); then files+=("$work/media/blue.mp4"); else files+=("$work/media/red.mp4"); fi
  done
  gst-play-1.0 -q --videosink=ximagesink "${files[@]}" </dev/null >"$work/reference.txt" 2>&1 &
  reference=$!
  started_pids+=("$reference")
  wait_until 60 "the gst-play-1.0 window" window_centre '^gst-play' >/dev/null
  read -r x y <<<"$(window_centre '^gst-play')"
  start_sampler "$x" "$y" "$work/reference.samples"
  wait_until $((changes * clip_seconds * 4 + 60)) "$changes changes of gst-play-1.0" \
    have_changes "$changes" 'video->video' "$work/reference.samples"
  stop_process "$sampler_pid"
  stop_process "$reference"
}

# Slides every SLIDE_SHOW seconds and an interval video every two minutes
# after the last one's end. Two players take turns: the second starts a
# minute after the first, its display window on the right half of the
# screen, so their videos never play at the same time.
run_slides_and_interval_videos() {
  local side shift_by players=() samplers=() records=()
  for side in left right; do
    shift_by=0
    [ "$side" = right ] && shift_by=1200
    program_folder "$work/slides-$side" SLIDE_SHOW=$slide_seconds VIDEO_SHOW=2 DISPLAY_LEFT_SHIFT=$shift_by
    cp "$work/media/lime.jpg" "$work/media/yellow.jpg" "$work/slides-$side/Slides/"
    cp "$work/media/red.mp4" "$work/media/blue.mp4" "$work/slides-$side/Videos/"
  done
  start_watched_player "$work/slides-left" "$work/slides-left.samples"
  players+=("$player_pid") samplers+=("$sampler_pid") records+=("$work/slides-left.samples")
  if [ "$interval_videos" -gt 1 ]; then
    sleep "$turn_seconds"
    start_watched_player "$work/slides-right" "$work/slides-right.samples"
    players+=("$player_pid") samplers+=("$sampler_pid") records+=("$work/slides-right.samples")
  fi
  wait_until $((interval_videos * 130 + 120)) "$interval_videos interval videos" \
    have_changes "$interval_videos" 'video->slide' "${records[@]}"
  for pid in "${samplers[@]}" "${players[@]}"; do stop_process "$pid"; done
  slide_records=("${records[@]}")
}

# CPU seconds per second over the steady stretch of one process's playback,
# and of the X server over the same stretch: both players hand their frames
# to it, one at the surface's size, the other at the file's -> "process x".
steady_cpu() {  # pid
  local before after x_before x_after
  sleep "$cpu_settle"
  before=$(cpu_seconds "$1")
  x_before=$(cpu_seconds "$xvfb_pid")
  sleep "$cpu_window"
  after=$(cpu_seconds "$1")
  x_after=$(cpu_seconds "$xvfb_pid")
  echo "$(echo "($after - $before) / $cpu_window" | bc -l) $(echo "($x_after - $x_before) / $cpu_window" | bc -l)"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The 1080p clip: the player's display window made as large as the screen by
# its borders, and gst-play-1.0 in its own window, taking turns CPU_ROUNDS
# times (default 3) so that a stretch of load on the machine falls on both.
run_cpu() {
  local folder=$work/steady w h reference round process x
  local player_rows=() reference_rows=()
  program_folder "$folder" SLIDE_SHOW=0 VIDEO_SHOW=-1 DISPLAY_BORDER_LEFT_RIGHT=600 DISPLAY_BORDER_TOP_BOTTOM=252
  cp "$work/media/steady.mp4" "$folder/Videos/"
  player_geometry=
  for round in $(seq 1 "${CPU_ROUNDS:-3}"); do
    rm -f "$folder/Logs/VidShows.Log"
    start_player "$folder"
    wait_until 60 "the 1080p video" have_shown "$folder" 1
    player_rows+=("$(steady_cpu "$player_pid")")
    read -r _ w h _ _ <<<"$(display_window "$player_pid")" || true
    player_geometry="window ${w:-?}x${h:-?}"
    [ "$(shown "$folder")" -eq 1 ] || player_geometry="$player_geometry; the clip ended within a stretch"
    stop_process "$player_pid"

    gst-play-1.0 -q --videosink=ximagesink "$work/media/steady.mp4" </dev/null >"$work/reference-cpu.txt" 2>&1 &
    reference=$!
    started_pids+=("$reference")
    wait_until 60 "the gst-play-1.0 window" window_centre '^gst-play' >/dev/null
    reference_rows+=("$(steady_cpu "$reference")")
    stop_process "$reference"
  done
  player_cpu=$(printf '%s\n' "${player_rows[@]}" | awk '{ print $1 }' | median)
  player_x=$(printf '%s\n' "${player_rows[@]}" | awk '{ print $1 + $2 }' | median)
  reference_cpu=$(printf '%s\n' "${reference_rows[@]}" | awk '{ print $1 }' | median)
  reference_x=$(printf '%s\n' "${reference_rows[@]}" | awk '{ print $1 + $2 }' | median)
  player_rounds=$(printf '%s\n' "${player_rows[@]}" | awk '{ printf "%s%.3f", (NR > 1 ? " " : ""), $1 }')
  reference_rounds=$(printf '%s\n' "${reference_rows[@]}" | awk '{ printf "%s%.3f", (NR > 1 ? " " : ""), $1 }')
}

print_cpu() {
  printf 'steady 1080p30 H.264+AAC playback, CPU-s per played second, median of %d rounds taking turns
' \
    "${CPU_ROUNDS:-3}"
  printf '(%d s after %d s; process: the whole process; process+X: and the X server in the same stretch):
' \
    "$cpu_window" "$cpu_settle"
  printf '  %-14s %8s %10s  %s\n' "" process process+X "rounds (process)"
  printf '  %-14s %8.3f %10.3f  %s (%s)\n' player "$player_cpu" "$player_x" "$player_rounds" "$player_geometry"
  printf '  %-14s %8.3f %10.3f  %s (ximagesink window 1920x1080)\n' gst-play-1.0 "$reference_cpu" "$reference_x" \
    "$reference_rounds"
  printf '  %-14s %8.2f %10.2f\n' ratio "$(echo "$player_cpu / $reference_cpu" | bc -l)" \
    "$(echo "$player_x / $reference_x" | bc -l)"
}

start_xvfb 1920x1080x24
start_pulse
note "making the clips and slides"
make_media
if [ "$cpu_only" = 1 ]; then
  note "steady 1080p30 playback: the player, then gst-play-1.0, ${cpu_window} s each"
  run_cpu
  print_cpu
  exit 0
fi
note "the player: $changes changes between videos back to back"
run_player_videos
note "gst-play-1.0: $changes changes between the same clips"
run_reference_videos
note "steady 1080p30 playback: the player, then gst-play-1.0, ${cpu_window} s each"
run_cpu
note "slides every $slide_seconds s until $interval_videos interval videos have played"
run_slides_and_interval_videos
note "done"

echo "What a viewer sees at changes of item ($binary; Xvfb 1920x1080)"
# shellcheck disable=SC2059
printf "$row_format" "" "" "with" "black" "ms" "gap" "ms" "timed" "±ms"
# shellcheck disable=SC2059
printf "$row_format" "" changes black median max median max median max
report "videos back to back: player" 'video->video' "$work/videos.samples"
report "videos back to back: gst-play-1.0" 'video->video' "$work/reference.samples"
report "slide -> slide: player" 'slide->slide' "${slide_records[@]}"
report "slide -> interval video: player" 'slide->video' "${slide_records[@]}"
report "interval video -> slide: player" 'video->slide' "${slide_records[@]}"
cat <<TEXT
black: the picture's centre shows neither item (clips red and blue, slides lime and yellow).
gap: after a video, the next item's first frame - the video's first frame - its ${clip_seconds} s;
     slide -> slide, the same against the ${slide_seconds} s slide interval (slides that followed a slide);
     slide -> video, the black time (when the video was due is not seen from outside).
timed ±ms: time between the samples around a change: how early each change may have come.
TEXT
echo "sampler:"
sampler_summary "videos back to back, player" "$work/videos.samples"
sampler_summary "videos back to back, gst-play-1.0" "$work/reference.samples"
for record in "${slide_records[@]}"; do
  sampler_summary "slides and interval videos, $(basename "$record" .samples)" "$record"
done
print_cpu
echo "openFile to first frame: not measured from outside (the show log stamps whole seconds)"
printf 'benchmark time: %d s\n' $((SECONDS - started))
