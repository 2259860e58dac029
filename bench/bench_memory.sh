#!/usr/bin/env bash
# Memory and CPU of video playback: the player, gst-play-1.0 scaled to the
# same picture, and the decoder alone, on the same clips in one run, taking
# turns. Each plays two files of a clip in turn as continuous videos (a
# change every 12 s) for RUN_SECONDS; the resident size is read every 0.2 s
# (peak and median), the CPU over the same stretch per played second, and
# the screen's strip pixel is sampled at ~1 kHz for the frames shown and the
# longest freeze (bench/bench_full_screen.sh counts them the same way).
#   bench/bench_memory.sh        (after scripts/build; binary $BUILD_DIR/tovashel)
#   SIZES="fixed full"          720 x 570 window, or DISPLAY_FULL_SCREEN=Y on 1920 x 1080
#   CLIPS="hd30 hd60 uhd30"     uhd30 plays uhd30-a and uhd30-b, the others a clip and a copy
#   RUN_SECONDS=30              measured, after SETTLE_SECONDS=2 of the first video
#   LONG_MINUTES=0              then that many minutes of 4K changes at full
#                               screen: the resident size each minute
#   PLAYER_BINARY               another build of the player, to compare
#   PROGRAMS="decoder player gst-play-1.0"   which of the three to run
#   CORES=2                     every process sees that many cores, as on a
#                               small signage box: the decoders start a thread
#                               per core, and each thread holds frames of its
#                               own. As root, in a mount namespace of its own
#                               whose /sys cpu lists name only those cores
#                               (libav counts them there, not by affinity); 0: all
set -euo pipefail
cd "$(dirname "$0")/.."
cores=${CORES:-2}
if [ "$cores" -gt 0 ] && [ -z "${BENCH_MEMORY_CORES:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "CORES=$cores needs root (a mount namespace); CORES=0 runs on every core" >&2; exit 1; }
  cpus=$(mktemp)
  echo "0-$((cores - 1))" >"$cpus"
  BENCH_MEMORY_CORES=$cores exec unshare -m sh -c '
    for f in online possible present; do mount --bind "$1" /sys/devices/system/cpu/$f; done
    rm -f "$1"
    shift; exec taskset -c "0-$(($BENCH_MEMORY_CORES - 1))" "$@"' sh "$cpus" "$0" "$@"
fi
root=$(pwd)
build=${BUILD_DIR:-build}
case $build in /*) ;; *) build="$root/$build" ;; esac
binary=${PLAYER_BINARY:-$build/tovashel}
sampler=$build/bench/bench_screen_sampler
media=${BENCH_MEDIA:-$build/bench-media}
sizes=${SIZES:-fixed full}
clips=${CLIPS:-hd30 hd60 uhd30}
run_seconds=${RUN_SECONDS:-30}
settle_seconds=${SETTLE_SECONDS:-2}
long_minutes=${LONG_MINUTES:-0}
programs=" ${PROGRAMS:-decoder player gst-play-1.0} "
for program in "$binary" "$sampler"; do
  [ -x "$program" ] || { echo "missing $program: build it first (scripts/build)" >&2; exit 1; }
done
source scripts/lib/xvfb.sh
source scripts/lib/pulse.sh

work=$(mktemp -d)
wait_poll=0.2
source bench/lib/processes.sh
source bench/lib/screen.sh

# The clips are bench_full_screen.sh's; it encodes them once into $media.
files_of() {  # clip -> the two files played in turn
  case $1 in
    uhd30) echo "$media/uhd30-a.mp4 $media/uhd30-b.mp4" ;;
    *) echo "$media/$1.mp4 $work/$1-copy.mp4" ;;
  esac
}
for clip in $clips; do
  read -r first second <<<"$(files_of "$clip")"
  [ -s "$first" ] || { echo "missing $first: run bench/bench_full_screen.sh once to encode the clips" >&2; exit 1; }
  case $second in
    "$work"/*) cp "$first" "$second" ;;
    *) [ -s "$second" ] || { echo "missing $second: run bench/bench_full_screen.sh once to encode the clips" >&2; exit 1; } ;;
  esac
done

program_folder() {  # folder
  local folder=$1 lines=()
  rm -rf "$folder"
  mkdir -p "$folder/Slides" "$folder/Videos"
  lines=(SITE_ID_STRING=Bench DEBUG_LOGGING=N ENABLE_SHOW_LOGGING=Y START_MINIMIZED=N STARTUP_DELAY=0
    AUTO_TRANSFER_MODE=0 DISPLAY_ON_MONITOR=0 DISPLAY_BORDER_TOP_BOTTOM=0 DISPLAY_BORDER_LEFT_RIGHT=0
    DISPLAY_LEFT_SHIFT=0 DISPLAY_TOP_SHIFT=0 SLIDE_SHOW=0 USE_STANDARD_SLIDE_PLAYLIST=N
    USE_ALTERNATE_SLIDE_PLAYLIST=N VIDEO_SHOW=-1 USE_STANDARD_VIDEO_PLAYLIST=N USE_ALTERNATE_VIDEO_PLAYLIST=N
    MAX_MOVIE_TIME=0 ALTERNATE_SHOW_START_HOUR=-1 ALTERNATE_SHOW_END_HOUR=-1
    USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS=N FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE=N)
  [ "$size" = full ] && lines+=(DISPLAY_FULL_SCREEN=Y)
  printf '%s\r\n' "${lines[@]}" >"$folder/Tovashel.Set"
}

# Resident KiB every 0.2 s into a file until the process ends or is told to stop.
watch_memory() {  # pid, file
  while [ -r "/proc/$1/status" ]; do
    awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null >>"$2" || break
    sleep 0.2
  done
}

memory_figures() {  # file -> "PEAK_MB MEDIAN_MB"
  sort -n "$1" | awk '{ v[n++] = $1 } END { if (!n) { print "- -"; exit } m = n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2; printf "%.0f %.0f\n", v[n - 1] / 1024, m / 1024 }'
}

# Measures a process already playing: memory, CPU and (when a point is
# given) the frames shown, over run_seconds -> "PEAK MEDIAN CPU FRAMES LONGEST".
measure() {  # pid, point or "-"
  local pid=$1 x y before after watcher frames=- longest=- memory=$work/memory.kib
  rm -f "$memory"
  sleep "$settle_seconds"
  before=$(cpu_seconds "$pid")
  watch_memory "$pid" "$memory" &
  watcher=$!
  if [ "$2" = - ]; then
    sleep "$run_seconds"
  else
    read -r x y <<<"$2"
    "$sampler" "$x" "$y" --seconds "$run_seconds" >"$work/frames.samples"
    read -r frames _ _ longest _ _ <<<"$(count_frames "$work/frames.samples")"
  fi
  after=$(cpu_seconds "$pid")
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  printf '%s %.2f %s %s\n' "$(memory_figures "$memory")" "$(echo "($after - $before) / $run_seconds" | bc -l)" "$frames" "$longest"
}

run_player() {  # clip -> result line
  local folder=$work/player
  program_folder "$folder"
  cp $(files_of "$1") "$folder/Videos/"
  (cd "$folder" && exec "$binary" </dev/null >"$folder/output.txt" 2>&1) &
  player_pid=$!
  started_pids+=("$player_pid")
  wait_until 60 "the player's first video" have_shown "$folder" 1
  measure "$player_pid" "$(strip_point "$(picture)")"
  stop_process "$player_pid"
}

run_reference() {  # clip -> result line
  local w h pid files
  read -r w h _ _ <<<"$(picture)"
  files=$(files_of "$1")
  # The two files over and over, as the player plays them.
  gst-play-1.0 -q --videosink="videoscale ! video/x-raw,width=$w,height=$h ! videoconvert ! ximagesink" \
    $files $files $files $files $files </dev/null >"$work/reference.txt" 2>&1 &
  pid=$!
  started_pids+=("$pid")
  wait_until 60 "the gst-play-1.0 window" gst_window
  measure "$pid" "$(strip_point "$w $h 0 0")"
  stop_process "$pid"
}

run_decoder() {  # clip -> result line: the first file decoded at its own pace, nothing shown
  local pid file
  read -r file _ <<<"$(files_of "$1")"
  # Looped by a multifilesrc-free way: the file again and again through concat.
  gst-launch-1.0 -q concat name=c ! h264parse ! avdec_h264 ! fakesink sync=true \
    $(for _ in 1 2 3 4 5 6; do printf 'filesrc location=%s ! qtdemux ! queue ! c. ' "$file"; done) \
    </dev/null >"$work/decoder.txt" 2>&1 &
  pid=$!
  started_pids+=("$pid")
  measure "$pid" -
  stop_process "$pid"
}

# 4K changes for long_minutes at full screen: the resident MB at each minute.
run_long() {
  local folder=$work/long minute
  size=full
  program_folder "$folder"
  cp $(files_of uhd30) "$folder/Videos/"
  (cd "$folder" && exec "$binary" </dev/null >"$folder/output.txt" 2>&1) &
  player_pid=$!
  started_pids+=("$player_pid")
  wait_until 60 "the player's first video" have_shown "$folder" 1
  for minute in $(seq 1 "$long_minutes"); do
    rm -f "$work/minute.kib"
    watch_memory "$player_pid" "$work/minute.kib" &
    local watcher=$!
    sleep 60
    kill "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
    echo "$minute $(memory_figures "$work/minute.kib") $(shown "$folder")"
  done
  stop_process "$player_pid"
}

start_xvfb 1920x1080x24
start_pulse
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
rows=()
for clip in $clips; do
  if [[ $programs == *" decoder "* ]]; then
    note "$clip: the decoder alone"
    rows+=("- $clip decoder $(run_decoder "$clip")")
  fi
  for size in $sizes; do
    if [[ $programs == *" player "* ]]; then
      note "$size: $clip, the player"
      rows+=("$size $clip player $(run_player "$clip")")
    fi
    if [[ $programs == *" gst-play-1.0 "* ]]; then
      note "$size: $clip, gst-play-1.0"
      rows+=("$size $clip gst-play-1.0 $(run_reference "$clip")")
    fi
  done
done
long_rows=()
if [ "$long_minutes" -gt 0 ]; then
  note "full: $long_minutes minutes of 4K changes"
  mapfile -t long_rows < <(run_long)
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "Memory and CPU, two files of a clip in turn (a change every 12 s), ${run_seconds} s after ${settle_seconds} s ($binary; Xvfb 1920x1080)"
echo "fixed: 720x570 surface, picture 720x405; full: DISPLAY_FULL_SCREEN=Y; gst-play-1.0 scaled to the same picture;"
echo "decoder: filesrc ! qtdemux ! h264parse ! avdec_h264 ! fakesink sync=true. Resident MB read every 0.2 s."
printf '%-6s %-6s %-13s %8s %10s %8s %7s %10s\n' size clip program "peak MB" "median MB" CPU-s/s frames "freeze ms"
for row in "${rows[@]}"; do
  read -r size clip program peak median cpu frames longest <<<"$row"
  printf '%-6s %-6s %-13s %8s %10s %8s %7s %10s\n' "$size" "$clip" "$program" "$peak" "$median" "$cpu" "$frames" "$longest"
done
if [ "${#long_rows[@]}" -gt 0 ]; then
  echo
  echo "$long_minutes minutes of 4K changes at full screen: minute, peak MB, median MB, items shown so far"
  printf '%s\n' "${long_rows[@]}"
fi
echo "load average before: $load_before; after: $load_after; on $(nproc) cores of $(nproc --all)"
printf 'benchmark time: %d s\n' $((SECONDS - started))
