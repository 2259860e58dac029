#!/usr/bin/env bash
# systemd-analyze verify on the user unit, run on a copy whose ExecStart names
# the given binary (the unit's /usr/bin/tovashel exists only once installed).
# verify exits 0 on unknown keys and bad values too, so any word it says fails.
#   unit_verify.sh UNIT_FILE BINARY
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed "s|^ExecStart=/usr/bin/tovashel\$|ExecStart=$2|" "$1" >"$work/tovashel.service"
grep -qx "ExecStart=$2" "$work/tovashel.service" || { echo "no ExecStart=/usr/bin/tovashel in $1"; exit 1; }
# Its man page is not installed either.
said=$(systemd-analyze verify --man=no "$work/tovashel.service" 2>&1)
rc=$?
if [ "$rc" -ne 0 ] || [ -n "$said" ]; then
  echo "systemd-analyze verify (exit $rc):"
  echo "$said"
  exit 1
fi
echo "unit: ok"
