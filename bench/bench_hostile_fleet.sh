#!/usr/bin/env bash
# What a hostile fleet costs the real report: beside a few good sites, a show
# log of 150 MB without a line end (sparse), one with a 50 MB line, a 20 MB
# status file and ten thousand distinct item names. Runs the report twice
# over it (the second run finds nothing new) and prints each run's peak
# memory and wall time from /usr/bin/time -v.
#   bench/bench_hostile_fleet.sh [BINARY [OPTIONS...]]   (default build/tovashel-report)
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${1:-build/tovashel-report}
shift || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
server=$work/server
header() { printf 'Video Player Log For Site %s\r\n' "$1"; }

for site in "Main Street" "Airport Hall" "Harbour"; do
  mkdir -p "$server/$site"
  { header "$site"; for h in 08 09 10 11 12 13 14 15 16 17; do
      for m in 00 10 20 30 40 50; do printf '12/14/26 %s:%s:00 slide-%s.jpg\r\n' "$h" "$m" "$m"; done; done; } \
    >"$server/$site/VidShows-20261214.Log"
  printf 'utc_offset=+01:00\non_screen=slide-00.jpg\n' >"$server/$site/Tovashel-Status.txt"
done
mkdir -p "$server/No Line Ends" "$server/Long Line" "$server/Big Status" "$server/Many Items"
header "No Line Ends" >"$server/No Line Ends/VidShows-20261214.Log"
truncate -s 150M "$server/No Line Ends/VidShows-20261214.Log"
{ header "Long Line"; printf '12/14/26 09:00:00 '; head -c 50M /dev/zero | tr '\0' 'x'; printf '\r\n'; } \
  >"$server/Long Line/VidShows-20261214.Log"
{ printf 'on_screen='; head -c 20M /dev/zero | tr '\0' 'y'; printf '\n'; } >"$server/Big Status/Tovashel-Status.txt"
{ header "Many Items"; for i in $(seq 1 10000); do printf '12/14/26 09:%02d:%02d item-%05d-%0200d.jpg\r\n' $((i / 60 % 60)) $((i % 60)) "$i" 0; done; } \
  >"$server/Many Items/VidShows-20261214.Log"

# A state folder of the run's own, where the binary knows one.
state=()
"$binary" --help 2>&1 | grep -q -- --state && state=(--state "$work/state")
for run in first second; do
  /usr/bin/time -v "$binary" "${state[@]}" "$@" "$server" "$work/out" >"$work/run.txt" 2>"$work/time.txt" || { cat "$work/time.txt"; exit 1; }
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  echo "$run run: peak $((peak / 1024)) MB, wall $wall; $(tail -1 "$work/run.txt")"
done
