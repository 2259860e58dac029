#!/usr/bin/env bash
# How tovashel-start, behind the menu and the autostart entry, chooses between
# the user unit and a player of its own: with stand-ins for systemctl, which
# answers as the user's systemd would, and for the player; both note what
# they were asked.
#   launcher_test.sh TOVASHEL_START
set -uo pipefail
start=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cat >"$work/bin/systemctl" <<'STANDIN'
#!/bin/sh
echo "systemctl $*" >>"$CALLS"
[ "$MANAGER" = yes ] || exit 1
case "$*" in
  "--user show --property=ActiveState --value tovashel.service") echo "$UNIT_STATE" ;;
  "--user --quiet is-active graphical-session.target") [ "$TARGET_ACTIVE" = yes ] ;;
  "--user --quiet is-enabled tovashel.service") [ "$UNIT_ENABLED" = yes ] ;;
esac
STANDIN
cat >"$work/bin/tovashel" <<'STANDIN'
#!/bin/sh
echo "tovashel in $(pwd)" >>"$CALLS"
STANDIN
chmod +x "$work/bin/systemctl" "$work/bin/tovashel"

failures=0
# name, user manager, unit state, target active, unit enabled, what is started
cases=(
  "no user systemd|no|||| player"
  "the unit runs|yes|active|yes|yes| nothing"
  "the unit is starting|yes|activating|yes|yes| nothing"
  "enabled in a systemd session|yes|inactive|yes|yes| unit"
  "enabled, gave up after its restarts|yes|failed|yes|yes| unit"
  "enabled but the session has no graphical-session.target|yes|inactive|no|yes| player"
  "disabled in a systemd session|yes|inactive|yes|no| player"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name manager state target enabled expected <<<"$c"
  expected=${expected# }
  home=$work/home-$RANDOM
  mkdir -p "$home"
  export CALLS=$work/calls MANAGER=$manager UNIT_STATE=$state TARGET_ACTIVE=$target UNIT_ENABLED=$enabled
  : >"$CALLS"
  HOME=$home PATH="$work/bin:$PATH" sh "$start"
  rc=$?
  started=nothing
  if grep -qx "systemctl --user --no-block start tovashel.service" "$CALLS"; then
    started=unit
    grep -qx "systemctl --user reset-failed tovashel.service" "$CALLS" || started="unit without reset-failed"
  fi
  if grep -q "^tovashel in " "$CALLS"; then
    [ "$started" = nothing ] && started=player || started="$started and player"
    grep -qx "tovashel in $home/Tovashel" "$CALLS" || started="player elsewhere: $(grep '^tovashel' "$CALLS")"
  fi
  if [ "$started" != "$expected" ] || [ "$rc" -ne 0 ]; then
    echo "FAIL: $name: expected $expected, started $started (exit $rc); calls:"
    sed 's/^/  /' "$CALLS"
    failures=$((failures + 1))
  else
    echo "ok: $name: $started"
  fi
done
exit $((failures > 0))
