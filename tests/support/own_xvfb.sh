#!/usr/bin/env bash
# Runs a test program on an X server of its own, so that tests running side
# by side never cover each other's windows in a screenshot. -displayfd lets
# the server pick a free display itself: probing for free numbers races when
# several of these start at once.
# XVFB_SCREEN (WIDTHxHEIGHTxDEPTH) sets the screen, 1280x1024x24 by default.
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1280x1024x24}" -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 200); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  echo "could not start Xvfb" >&2
  kill "$xvfb" 2>/dev/null
  rm -rf "$dir"
  exit 1
fi
export DISPLAY=":$(head -n1 "$dir/display")"
rm -rf "$dir"
"$@"
rc=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $rc
