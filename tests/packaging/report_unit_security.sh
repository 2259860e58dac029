#!/usr/bin/env bash
# The report's service as systemd's own security review reads it: it runs as
# a user of its own, without new privileges, with the system read-only and a
# private /tmp, and its overall exposure stays at 2.0 or below (9.4, "UNSAFE",
# when the service ran as root without a sandbox).
#   report_unit_security.sh UNIT_FILE
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$1" "$work/tovashel-report.service"
review=$(systemd-analyze security --offline=true --threshold=20 "$work/tovashel-report.service" 2>&1)
rc=$?
failed=0
if [ "$rc" -ne 0 ]; then
  echo "exposure over 2.0 (exit $rc)"
  failed=1
fi
for setting in 'User=/DynamicUser=' 'NoNewPrivileges=' 'ProtectSystem=' 'PrivateTmp=' 'CapabilityBoundingSet=~CAP_SYS_ADMIN'; do
  if ! grep -q "^✓ ${setting} " <<<"$review"; then
    echo "not passed: $setting"
    failed=1
  fi
done
grep -q '^ProtectSystem=strict$' "$1" || { echo "ProtectSystem is not strict"; failed=1; }
[ "$failed" -eq 0 ] || { echo "$review"; exit 1; }
grep 'Overall exposure' <<<"$review"
