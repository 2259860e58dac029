#!/usr/bin/env bash
# CPU use of the whole player during MINUTES (default 10) of 5-second slides
# against an idle player (no slides, no videos) run side by side, and the
# resident memory of the slide show at its start and its end.
#   bench/bench_show_cpu.sh [minutes]    (after scripts/build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
minutes=${1:-10}
source scripts/lib/xvfb.sh

work=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$work"' EXIT
start_xvfb

layout() {  # folder, slide seconds
  mkdir -p "$1/Slides"
  for colour in red green blue navy; do
    /usr/bin/convert -size 1920x1080 "plasma:$colour-black" "$1/Slides/$colour.jpg"
  done
  printf '%s\r\n' SITE_ID_STRING=Bench DEBUG_LOGGING=N ENABLE_SHOW_LOGGING=Y START_MINIMIZED=N \
    STARTUP_DELAY=0 AUTO_TRANSFER_MODE=0 DISPLAY_ON_MONITOR=0 DISPLAY_BORDER_TOP_BOTTOM=0 \
    DISPLAY_BORDER_LEFT_RIGHT=0 "SLIDE_SHOW=$2" USE_STANDARD_SLIDE_PLAYLIST=N \
    USE_ALTERNATE_SLIDE_PLAYLIST=N VIDEO_SHOW=0 USE_STANDARD_VIDEO_PLAYLIST=N \
    USE_ALTERNATE_VIDEO_PLAYLIST=N MAX_MOVIE_TIME=0 ALTERNATE_SHOW_START_HOUR=-1 \
    ALTERNATE_SHOW_END_HOUR=-1 USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS=N \
    FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE=N >"$1/Tovashel.Set"
}
cpu_seconds() {  # pid: user + system time so far
  awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$1/stat"
}
rss_mb() { awk '/VmRSS/ { print $2 / 1024 }' "/proc/$1/status"; }

layout "$work/slides" 5
layout "$work/idle" 0
(cd "$work/slides" && exec "$root/build/tovashel" 2>/dev/null) &
slides=$!
(cd "$work/idle" && exec "$root/build/tovashel" 2>/dev/null) &
idle=$!
sleep 10
rss_start=$(rss_mb "$slides")
cpu_slides_start=$(cpu_seconds "$slides")
cpu_idle_start=$(cpu_seconds "$idle")
sleep $((minutes * 60))
cpu_slides=$(echo "$(cpu_seconds "$slides") - $cpu_slides_start" | bc -l)
cpu_idle=$(echo "$(cpu_seconds "$idle") - $cpu_idle_start" | bc -l)
rss_end=$(rss_mb "$slides")
shown=$(($(wc -l <"$work/slides/Logs/VidShows.Log") - 1))
kill -TERM "$slides" "$idle"
wait "$slides" "$idle" || true

printf 'slides every 5 s for %d min: %.2f CPU-s (%d slides shown)\n' "$minutes" "$cpu_slides" "$shown"
printf 'idle player, same time:       %.2f CPU-s\n' "$cpu_idle"
printf 'resident memory of the slide show: %.1f MB after 10 s, %.1f MB at the end\n' "$rss_start" "$rss_end"
