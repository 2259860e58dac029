# What the shell benchmarks of the screen share: the player's show log, the
# picture of a 16:9 clip on the 1920 x 1080 test screen, and the frames a
# viewer saw, counted from bench_screen_sampler's record. Sourced after
# bench/lib/processes.sh; picture() reads the benchmark's `size` (fixed or full).

shown() {  # folder: entries in the show log so far (its first line is a heading)
  local lines
  lines=$(wc -l 2>/dev/null <"$1/Logs/VidShows.Log") || lines=1
  echo $((lines > 0 ? lines - 1 : 0))
}
have_shown() { [ "$(shown "$1")" -ge "$2" ]; }

gst_window() { xwininfo -root -children 2>/dev/null | grep -q '"gst-play'; }

# --- geometry -------------------------------------------------------------------

# The picture of a 16:9 clip on the screen, "W H LEFT TOP": the player's
# display window sits at the monitor's corner; its surface is 720 x 570 or the
# whole screen. gst-play-1.0's ximagesink window, at the corner too, is
# scaled to the same picture. With portrait=1, a phone's clip turned upright
# (9:16), centred between bars.
picture() {
  if [ "${portrait:-0}" = 1 ]; then
    if [ "$size" = full ]; then echo "608 1080 $(((1920 - 608) / 2)) 0"; else echo "321 570 $(((720 - 321) / 2)) 0"; fi
  elif [ "$size" = full ]; then echo "1920 1080 0 0"; else echo "720 405 0 $(((570 - 405) / 2))"; fi
}
# A point in the strip, away from the console in the screen's middle: the
# stored frame's left tenth, at the top of a portrait clip turned upright.
strip_point() {  # "W H LEFT TOP" -> "X Y"
  read -r w h left top <<<"$1"
  if [ "${portrait:-0}" = 1 ]; then echo "$((left + w / 4)) $((top + h / 20))"; else echo "$((left + w / 20)) $((top + h / 2))"; fi
}

# --- counting ---------------------------------------------------------------------

# From a sampler record: "FRAMES MEDIAN_FPS LOWEST_FPS LONGEST_MS FREEZES BLACK": frames shown (changes over
# 60), frames per whole second (median, lowest), the longest time without
# one, how many such times exceeded 100 ms, and how many samples were black.
# Times without a change of HOLD_MS or more (a slide on the screen) count as
# no freeze.
count_frames() {  # file [hold_ms]
  awk -v hold="${2:-0}" '
    function hex(s,   i, v) { v = 0; for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
    /^#/ { next }
    {
      t = $1; r = hex(substr($2, 1, 2)); g = hex(substr($2, 3, 2)); b = hex(substr($2, 5, 2))
      if (r < 40 && g < 40 && b < 40) black++
      if (n == 0) { start = t; last = t; pr = r; pg = g; pb = b; n = 1; next }
      d = (r > pr ? r - pr : pr - r) + (g > pg ? g - pg : pg - g) + (b > pb ? b - pb : pb - b)
      pr = r; pg = g; pb = b
      if (d <= 60) next
      frames++
      second[int(t - start)]++
      gap = (t - last) * 1000
      if (hold == 0 || gap < hold) { if (gap > longest) longest = gap; if (gap > 100) freezes++ }
      last = t
    }
    END {
      whole = int(last - start)
      m = 0
      for (s = 0; s < whole; s++) v[m++] = second[s] + 0
      for (i = 1; i < m; i++) for (j = i; j > 0 && v[j - 1] > v[j]; j--) { x = v[j]; v[j] = v[j - 1]; v[j - 1] = x }
      median = m ? (m % 2 ? v[(m - 1) / 2] : (v[m / 2 - 1] + v[m / 2]) / 2) : 0
      printf "%d %s %d %.0f %d %d\n", frames, median, m ? v[0] : 0, longest, freezes, black
    }' "$1"
}
