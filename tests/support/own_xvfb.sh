#!/usr/bin/env bash
# Runs a test program on an X server of its own, so that tests running side
# by side never cover each other's windows in a screenshot.
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/scripts/lib/xvfb.sh"
start_xvfb || exit 1
"$@"
rc=$?
stop_xvfb
exit $rc
