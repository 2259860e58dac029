#!/usr/bin/env bash
# What a content fetch costs the show: the real player plays a 1080p30 clip
# as continuous videos at full screen (DISPLAY_FULL_SCREEN=Y on a 1920 x 1080
# Xvfb) while its content sync fetches a new version at CONTENT_SYNC_KBPS=2000
# from vsftpd on port 21 of a loopback address, beside the same run without
# content sync; the two take turns, ROUNDS times. Counts every frame shown
# over the fetch (one screen pixel in the clip's strip read at about 1 kHz by
# bench_screen_sampler, as bench/bench_full_screen.sh does) and prints the
# CPU of the fetch and its hashing per MB: the player's CPU-s over the window
# with the fetch less without it, over the MB the server sent, and the CPU of
# the look's own thread, read from /proc as it runs.
#   bench/bench_sync_playback.sh      (after scripts/build; root, for port 21)
#   CONTENT_MB=120   the new version's bytes beyond the clip (files of 10 MB)
#   ROUNDS=3         runs with the fetch and without it, in turn
# The site runs version v0 (the clip alone) from its first look at start; v1
# (the clip and the new files, in AltVideos, which this show never plays) is
# published once v0 is on the screen, and the next look, at the site's own
# second of its five minutes, fetches it. libfaketime starts the wall clock
# (in both runs alike, at real speed) so that this look comes
# LOOK_AFTER_SECONDS=40 after the start; the monotonic clock stays real.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build}
case $build in /*) ;; *) build="$root/$build" ;; esac
binary=$build/tovashel
publish=$build/tovashel-publish
sampler=$build/bench/bench_screen_sampler
media=${BENCH_MEDIA:-$build/bench-media}
content_mb=${CONTENT_MB:-120}
rounds=${ROUNDS:-3}
look_after=${LOOK_AFTER_SECONDS:-40}
kbps=2000
faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1
for program in "$binary" "$publish" "$sampler" /usr/sbin/vsftpd "$faketime_lib"; do
  [ -e "$program" ] || { echo "missing $program: build it first (scripts/build), or install it" >&2; exit 1; }
done
[ "$(id -u)" = 0 ] || { echo "a server on port 21 needs root" >&2; exit 1; }
source scripts/lib/xvfb.sh
source scripts/lib/pulse.sh

work=$(mktemp -d)
wait_poll=0.2
source bench/lib/processes.sh
source bench/lib/screen.sh
chmod 755 "$work"  # vsftpd's anonymous user reads the served folder inside it

# --- media and content ----------------------------------------------------------

# The full-screen benchmark's 1080p30 clip: moving noise, its left tenth a
# strip whose colour changes at every frame.
clip=$media/hd30.mp4
if [ ! -s "$clip" ]; then
  mkdir -p "$media"
  note "encoding hd30.mp4 (once; kept in $media)"
  ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30" \
    -f lavfi -i "nullsrc=size=16x16:rate=30,format=rgb24,geq=r='mod(N*97,256)':g='64+mod(N*53,192)':b='mod(N*181,256)'" \
    -filter_complex "[0]noise=alls=10:allf=t[bg];[1]scale=192:1080:flags=neighbor[s];[bg][s]overlay=0:0:shortest=1" \
    -t 12 -c:v libx264 -preset veryfast -b:v 8M -maxrate 8M -bufsize 8M -pix_fmt yuv420p "$clip.part.mp4"
  mv "$clip.part.mp4" "$clip"
fi

served=$work/server
mkdir -p "$served" "$work/v0/Videos" "$work/v1/Videos" "$work/v1/AltVideos" "$work/empty"
cp "$clip" "$work/v0/Videos/"
cp "$clip" "$work/v1/Videos/"
for i in $(seq 1 $(((content_mb + 9) / 10))); do
  head -c 10000000 /dev/urandom >"$work/v1/AltVideos/fill-$i.mp4"
done

# A loopback address of its own, so that nothing else on port 21 is met.
host=127.81.$(($$ >> 8 & 255)).$(($$ & 255 | 1))
cat >"$work/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=$host
listen_port=21
background=NO
anonymous_enable=YES
local_enable=NO
write_enable=NO
no_anon_password=YES
anon_root=$served
connect_from_port_20=NO
pasv_enable=NO
port_enable=YES
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
secure_chroot_dir=$work/empty
dirmessage_enable=NO
xferlog_enable=YES
xferlog_std_format=YES
xferlog_file=$work/xferlog
CONF
/usr/sbin/vsftpd "$work/vsftpd.conf" >"$work/vsftpd.out" 2>&1 &
started_pids+=($!)
wait_until 10 "vsftpd on $host:21" bash -c "exec 3<>/dev/tcp/$host/21" 2>/dev/null

# The site's second of its five-minute interval, as contentOffsetSeconds
# reckons it (FNV-1a of the site's name and "\ncontent"); should it ever
# differ, the run still waits for the look, only longer.
site=Bench
offset=$(python3 -c '
import sys
h = 2166136261
for b in (sys.argv[1] + "\ncontent").encode(): h = ((h ^ b) * 16777619) & 0xffffffff
print(h % 300)' "$site")
clock_start=$(date -u -d "@$(( $(date -u -d '2026-12-14 10:00:00' +%s) + (offset >= look_after ? offset : offset + 300) - look_after ))" '+%Y-%m-%d %H:%M:%S')

# --- the player -------------------------------------------------------------------

program_folder() {  # folder, with_sync
  local folder=$1 lines
  rm -rf "$folder"
  mkdir -p "$folder/Slides" "$folder/Videos"
  cp "$clip" "$folder/Videos/"
  lines=("SITE_ID_STRING=$site" DEBUG_LOGGING=N ENABLE_SHOW_LOGGING=Y START_MINIMIZED=N STARTUP_DELAY=0
    AUTO_TRANSFER_MODE=0 DISPLAY_ON_MONITOR=0 DISPLAY_BORDER_TOP_BOTTOM=0 DISPLAY_BORDER_LEFT_RIGHT=0
    DISPLAY_LEFT_SHIFT=0 DISPLAY_TOP_SHIFT=0 SLIDE_SHOW=0 USE_STANDARD_SLIDE_PLAYLIST=N
    USE_ALTERNATE_SLIDE_PLAYLIST=N VIDEO_SHOW=-1 USE_STANDARD_VIDEO_PLAYLIST=N USE_ALTERNATE_VIDEO_PLAYLIST=N
    MAX_MOVIE_TIME=0 ALTERNATE_SHOW_START_HOUR=-1 ALTERNATE_SHOW_END_HOUR=-1
    USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS=N FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE=N
    DISPLAY_FULL_SCREEN=Y "FTP_HOST=$host" FTP_USER_NAME=anonymous FTP_PASSWORD=bench@example.com)
  [ "$2" = 1 ] && lines+=(CONTENT_SYNC_PATH=content CONTENT_SYNC_MINUTES=5 "CONTENT_SYNC_KBPS=$kbps")
  printf '%s\r\n' "${lines[@]}" >"$folder/Tovashel.Set"
}

logged() { grep -q "$2" "$1/Logs/Tovashel.Log" 2>/dev/null; }
now() { date +%s.%N; }

# The CPU-s of threads named as the process is (threads the player starts
# itself and does not name: the look thread among them) that were not there
# at the first sample, at their last sample; written to FILE when stopped.
watch_new_threads() {  # pid, file
  local pid=$1 file=$2 hz tid name cpu
  hz=$(getconf CLK_TCK)
  declare -A before=() latest=()
  for tid in "/proc/$pid/task/"*; do before[${tid##*/}]=1; done
  trap 'local total=0; for tid in "${!latest[@]}"; do total=$(echo "$total + ${latest[$tid]}" | bc -l); done; echo "$total ${#latest[@]}" >"$file"; exit 0' TERM
  while kill -0 "$pid" 2>/dev/null; do
    for tid in "/proc/$pid/task/"*; do
      tid=${tid##*/}
      [ -n "${before[$tid]:-}" ] && continue
      read -r name cpu < <(awk -v hz="$hz" '{ sub(/^[^(]*\(/, ""); split($0, a, ") "); n = split(a[2], f, " ");
        print a[1], (f[12] + f[13]) / hz }' "/proc/$pid/task/$tid/stat" 2>/dev/null) || continue
      [ "$name" = tovashel ] && latest[$tid]=$cpu
    done
    sleep 0.2 &
    wait $!
  done
}

# The wall times at which the show began each item and took v1, one a line
# ("item T", "v1 T"), until stopped.
watch_events() {  # folder, file
  local items count taken=0
  items=$(shown "$1")
  while sleep 0.05; do
    count=$(shown "$1")
    if [ "$count" != "$items" ]; then items=$count; echo "item $(now)" >>"$2"; fi
    if [ "$taken" = 0 ] && logged "$1" "Switched To Version v1"; then taken=1; echo "v1 $(now)" >>"$2"; fi
  done
}

# Where in the window the freezes (no new frame for over 100 ms) began, as
# "SECONDS:MS", from the sampler's record and the window's opening wall time.
freezes_at() {  # record, opened
  awk -v opened="$2" '
    function hex(s,   i, v) { v = 0; for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
    /^# clock monotonic/ { offset = $6 - $4 - opened; next }
    /^#/ { next }
    {
      t = $1; r = hex(substr($2, 1, 2)); g = hex(substr($2, 3, 2)); b = hex(substr($2, 5, 2))
      if (n == 0) { last = t; pr = r; pg = g; pb = b; n = 1; next }
      d = (r > pr ? r - pr : pr - r) + (g > pg ? g - pg : pg - g) + (b > pb ? b - pb : pb - b)
      pr = r; pg = g; pb = b
      if (d <= 60) next
      if ((t - last) * 1000 > 100) { printf "%s%.1f:%.0f", sep, last + offset, (t - last) * 1000; sep = " " }
      last = t
    }' "$1"
}

served_bytes() {  # pool bytes in the transfer log so far
  awk '$9 ~ /\/pool\// { s += $8 } END { print s + 0 }' "$work/xferlog" 2>/dev/null || echo 0
}

fetched_all() { [ $(($(served_bytes) - bytes0)) -ge "$bytes_total" ]; }

# One run -> $work/row: "FRAMES MEDIAN LOWEST LONGEST FREEZES BLACK CPU X_CPU
# THREADS_CPU THREADS BYTES FETCH_SECONDS". With the fetch the window opens as
# the fetch begins and lasts `window` seconds; without it, it opens as long
# after the start as the last run with the fetch did.
run_once() {  # with_sync
  local folder=$work/site with=$1 start began pid cpu0 x0 cpu1 x1 watcher sampling events opened freezes fetch_s=- record=$work/samples
  program_folder "$folder" "$with"
  rm -rf "$served/content" "$work/threads"
  "$publish" "$work/v0" "$served/content" --version v0 >/dev/null
  start=$(now)
  (cd "$folder" && exec env LD_PRELOAD="$faketime_lib" "FAKETIME=@$clock_start" FAKETIME_DONT_FAKE_MONOTONIC=1 \
    "$binary" </dev/null >"$folder/output.txt" 2>&1) &
  pid=$!
  started_pids+=("$pid")
  wait_until 60 "the player's first video" have_shown "$folder" 1
  if [ "$with" = 1 ]; then
    # v0's look has made its set and ended by the time the show takes it.
    wait_until 60 "the switch to v0" logged "$folder" "Switched To Version v0"
  else
    sleep "$(echo "$start + $(cat "$work/switched") - $(now)" | bc -l | sed 's/^-.*/0/')"
  fi
  echo "$(now) - $start" | bc -l >"$work/switched"
  watch_new_threads "$pid" "$work/threads" &
  watcher=$!
  started_pids+=("$watcher")
  if [ "$with" = 1 ]; then
    "$publish" "$work/v1" "$served/content" --version v1 >/dev/null
    wait_until $((look_after + 330)) "the look that fetches v1" logged "$folder" "Fetching Version v1"
    began=$(echo "$(now) - $start" | bc -l)
    echo "$began" >"$work/began"
  else
    sleep "$(echo "$start + $(cat "$work/began") - $(now)" | bc -l | sed 's/^-.*/0/')"
  fi
  bytes0=$(served_bytes)
  cpu0=$(cpu_seconds "$pid") x0=$(cpu_seconds "$xvfb_pid")
  opened=$(now)
  "$sampler" 96 540 --seconds "$window" >"$record" &
  sampling=$!
  started_pids+=("$sampling")
  rm -f "$work/events"
  watch_events "$folder" "$work/events" &
  events=$!
  started_pids+=("$events")
  if [ "$with" = 1 ]; then
    if wait_until "$window" "the whole of v1 from the server" fetched_all; then
      fetch_s=$(echo "$(now) - $opened" | bc -l)
    fi
  fi
  wait "$sampling" || true
  cpu1=$(cpu_seconds "$pid") x1=$(cpu_seconds "$xvfb_pid")
  stop_process "$watcher"
  stop_process "$events"
  stop_process "$pid"
  echo "$(count_frames "$record") $(echo "$cpu1 - $cpu0" | bc -l) $(echo "$x1 - $x0" | bc -l)" \
    "$(cat "$work/threads" 2>/dev/null || echo '0 0') $(($(served_bytes) - bytes0)) $fetch_s" >"$work/row"
  if [ "$with" = 1 ] && ! logged "$folder" "Switched To Version v1"; then note "v1 was not on the screen within the window"; fi
  {
    freezes=$(freezes_at "$record" "$opened")
    printf 'freezes over 100 ms (s into the window:ms): %s; items began at s:' "${freezes:-none}"
    awk -v opened="$opened" '$1 == "item" { printf " %.1f", $2 - opened } $1 == "v1" { v1 = sprintf("; v1 on the screen at %.1f s", $2 - opened) }
      END { print v1 }' "$work/events" 2>/dev/null || echo
  } >"$work/detail"
  grep -h "Content Sync Failed" "$folder/Logs/Tovashel.Log" >&2 || true
}

# --- the run ----------------------------------------------------------------------

start_xvfb 1920x1080x24
start_pulse
bytes_total=$(cat "$work/v1/AltVideos/"* | wc -c)
# The fetch at the cap, with room for the set's making and the next item's switch.
window=$(((bytes_total / (kbps * 1024)) + 15))
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
rows=()
details=()
for round in $(seq 1 "$rounds"); do
  note "round $round: with the fetch ($((bytes_total / 1000000)) MB at CONTENT_SYNC_KBPS=$kbps; window $window s)"
  run_once 1
  rows+=("with $(cat "$work/row")")
  details+=("with, round $round: $(cat "$work/detail")")
  note "round $round: without content sync"
  run_once 0
  rows+=("without $(cat "$work/row")")
  details+=("without, round $round: $(cat "$work/detail")")
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "The player ($binary) at full screen on Xvfb 1920x1080, $(basename "$clip") as continuous videos;"
echo "a window of $window s opening as the fetch of v1 begins ($((bytes_total / 1000000)) MB, CONTENT_SYNC_KBPS=$kbps, vsftpd on $host:21),"
echo "the same window of the same run without content sync; frames at the strip's pixel at ~1 kHz"
printf '%-8s %7s %8s %7s %10s %8s %6s %9s %7s %11s %8s %9s\n' run frames "fps med" lowest "freeze ms" freezes black \
  "player s" "X s" "new thr s" "MB sent" "fetch s"
sum_with=0 sum_without=0 mb_with=0 thread_with=0 fetch_with=0 n_with=0 n_without=0 n_fetch=0
for row in "${rows[@]}"; do
  read -r kind frames median lowest longest freezes black cpu x threads_cpu threads bytes fetch_s <<<"$row"
  printf '%-8s %7s %8s %7s %10s %8s %6s %9.2f %7.2f %7.3f (%s) %8.1f %9s\n' "$kind" "$frames" "$median" "$lowest" \
    "$longest" "$freezes" "$black" "$cpu" "$x" "$threads_cpu" "$threads" "$(echo "$bytes / 1000000" | bc -l)" \
    "$([ "$fetch_s" = - ] && echo - || printf '%.1f' "$fetch_s")"
  if [ "$kind" = with ]; then
    sum_with=$(echo "$sum_with + $cpu" | bc -l) mb_with=$(echo "$mb_with + $bytes / 1000000" | bc -l)
    thread_with=$(echo "$thread_with + $threads_cpu" | bc -l) n_with=$((n_with + 1))
    if [ "$fetch_s" != - ]; then fetch_with=$(echo "$fetch_with + $fetch_s" | bc -l) n_fetch=$((n_fetch + 1)); fi
  else
    sum_without=$(echo "$sum_without + $cpu" | bc -l) n_without=$((n_without + 1))
  fi
done
mb_per_run=$(echo "$mb_with / $n_with" | bc -l)
printf 'player CPU over the window: with the fetch %.2f s, without %.2f s (means of %d runs each)\n' \
  "$(echo "$sum_with / $n_with" | bc -l)" "$(echo "$sum_without / $n_without" | bc -l)" "$n_with"
if [ "$(echo "$mb_per_run > 0" | bc -l)" = 1 ]; then
  printf 'CPU of the fetch and its hashing per MB: %.1f ms (the difference of the means, over %.1f MB a run); the look thread alone: %.1f ms per MB\n' \
    "$(echo "($sum_with / $n_with - $sum_without / $n_without) * 1000 / $mb_per_run" | bc -l)" "$mb_per_run" \
    "$(echo "$thread_with * 1000 / $mb_with" | bc -l)"
fi
if [ "$n_fetch" -gt 0 ]; then
  printf 'fetch rate, first byte to the last file in the server'"'"'s transfer log: %.2f MB/s against the cap of %.3f MB/s\n' \
    "$(echo "$mb_per_run / ($fetch_with / $n_fetch)" | bc -l)" "$(echo "$kbps * 1024 / 1000000" | bc -l)"
fi
printf '%s\n' "${details[@]}"
echo "load average before: $load_before; after: $load_after; $(nproc) cores"
printf 'benchmark time: %d s\n' $((SECONDS - started))
