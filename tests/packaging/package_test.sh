#!/usr/bin/env bash
# The Debian package as an administrator meets it: built by scripts/package,
# its fields and contents, lintian, then installed with dpkg, its unit and
# desktop entries checked, the installed player started from the menu's
# launcher in a home without a program folder, and the package removed and
# purged. Needs root and an X display (tests/support/own_xvfb.sh gives one).
#   package_test.sh BUILD_DIR VERSION
# Exit 77 (skipped) when not root, or when the package is installed already:
# the test must not take away an installation it did not make.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
version=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: dpkg -i needs root"
  exit 77
fi
if dpkg-query -W -f='${Status}' tovashel 2>/dev/null | grep -q 'install ok installed'; then
  echo "skipped: tovashel is installed on this machine"
  exit 77
fi

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
expect_eq() {  # what expected actual
  if [ "$2" != "$3" ]; then
    fail "$1: expected [$2], got [$3]"
  fi
}

phase() { echo "== $* (${SECONDS} s)"; }

work=$(mktemp -d)
player=
cleanup() {
  [ -n "$player" ] && kill "$player" 2>/dev/null
  dpkg --purge tovashel >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

phase "build"
deb=$(cd "$source_dir" && BUILD_DIR="$build_dir" scripts/package | tail -n1)
expect_eq "package file" "$build_dir/tovashel_${version}_$(dpkg --print-architecture).deb" "$deb"

phase "fields"
dpkg-deb -f "$deb"
expect_eq "Package" tovashel "$(dpkg-deb -f "$deb" Package)"
expect_eq "Version" "$version" "$(dpkg-deb -f "$deb" Version)"
expect_eq "Section" video "$(dpkg-deb -f "$deb" Section)"
[[ $(dpkg-deb -f "$deb" Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is not 'name <address>'"
[[ $(dpkg-deb -f "$deb" Description) == "unattended slide and video player for a display screen"$'\n'* ]] ||
  fail "Description"
depends=$(dpkg-deb -f "$deb" Depends)
# From dpkg-shlibdeps: the libraries the binary links.
for library in libc6 libstdc++6 libqt6widgets6 libgstreamer1.0-0 libgstreamer-plugins-base1.0-0 \
  libcurl4 libsystemd0 libswscale6; do
  [[ ", $depends," =~ ,\ "$library"(\ \(\>=\ [^\)]+\))?, ]] || fail "Depends lacks $library: $depends"
done
# Named by hand: what GStreamer loads at run time.
for plugins in gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad \
  gstreamer1.0-libav gstreamer1.0-x gstreamer1.0-pulseaudio; do
  [[ ", $depends," == *", $plugins,"* ]] || fail "Depends lacks $plugins: $depends"
done

phase "contents"
dpkg-deb -c "$deb"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $6}' | sed 's| \./| /|' | sort)
expected=$(sort <<'EOF'
-rw-r--r-- /etc/xdg/autostart/tovashel.desktop
-rw-r--r-- /etc/tovashel-report/alerts.conf
-rw-r--r-- /usr/lib/systemd/user/tovashel.service
-rw-r--r-- /usr/lib/systemd/system/tovashel-report.service
-rw-r--r-- /usr/lib/systemd/system/tovashel-report.timer
-rw-r--r-- /usr/lib/sysusers.d/tovashel-report.conf
-rw-r--r-- /usr/lib/tmpfiles.d/tovashel-report.conf
-rw-r--r-- /usr/share/man/man1/tovashel-report.1.gz
-rwxr-xr-x /usr/bin/tovashel-report
-rw-r--r-- /usr/share/man/man1/tovashel-publish.1.gz
-rwxr-xr-x /usr/bin/tovashel-publish
-rw-r--r-- /usr/share/man/man1/tovashel-command.1.gz
-rwxr-xr-x /usr/bin/tovashel-command
-rw-r--r-- /usr/share/applications/tovashel.desktop
-rw-r--r-- /usr/share/doc/tovashel/changelog.gz
-rw-r--r-- /usr/share/doc/tovashel/copyright
-rw-r--r-- /usr/share/doc/tovashel/images/about-box.png
-rw-r--r-- /usr/share/doc/tovashel/images/console.png
-rw-r--r-- /usr/share/doc/tovashel/images/fleet-report.png
-rw-r--r-- /usr/share/doc/tovashel/images/save-query.png
-rw-r--r-- /usr/share/doc/tovashel/operator-guide.md
-rw-r--r-- /usr/share/icons/hicolor/scalable/apps/tovashel.svg
-rw-r--r-- /usr/share/man/man1/tovashel.1.gz
-rwxr-xr-x /usr/bin/tovashel
-rwxr-xr-x /usr/libexec/tovashel/tovashel-start
EOF
)
expect_eq "files in the package" "$expected" "$files"
owners=$(dpkg-deb -c "$deb" | awk '{print $2}' | sort -u)
expect_eq "owner of every entry" "root/root" "$owners"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | sort | grep -qx './conffiles' || fail "no conffiles"
expect_eq "conffiles" "/etc/xdg/autostart/tovashel.desktop
/etc/tovashel-report/alerts.conf" "$(dpkg-deb -I "$deb" conffiles)"

phase "lintian"
# Errors and warnings fail; the informational tags left on purpose are
# explained in packaging/README.md.
if ! lintian --fail-on error,warning --display-info "$deb"; then
  fail "lintian"
fi

phase "install"
dpkg -i "$deb"
[ -x /usr/bin/tovashel ] || fail "/usr/bin/tovashel after dpkg -i"
[ -L /etc/systemd/user/graphical-session.target.wants/tovashel.service ] ||
  fail "the user unit is not enabled for every user"

verify=$(systemd-analyze verify /usr/lib/systemd/user/tovashel.service 2>&1) || fail "systemd-analyze verify failed"
expect_eq "systemd-analyze verify of the installed unit" "" "$verify"
verify=$(systemd-analyze verify /usr/lib/systemd/system/tovashel-report.timer /usr/lib/systemd/system/tovashel-report.service 2>&1) ||
  fail "systemd-analyze verify of the report's units failed"
expect_eq "systemd-analyze verify of the report's units" "" "$verify"
"$source_dir/tests/packaging/report_unit_security.sh" /usr/lib/systemd/system/tovashel-report.service ||
  fail "systemd-analyze security of the installed report's unit"
expect_eq "the report's user" "tovashel-report /usr/sbin/nologin" "$(getent passwd tovashel-report | awk -F: '{print $1, $7}')"
expect_eq "owner of the report's output folder" "tovashel-report" "$(stat -c %U /var/www/tovashel-report)"
expect_eq "owner and mode of the alerts' file, which may hold secrets" "tovashel-report 600" \
  "$(stat -c '%U %a' /etc/tovashel-report/alerts.conf)"
rc=0
/usr/bin/tovashel-report "$work/no-such-server" "$work/report" 2>/dev/null || rc=$?
expect_eq "exit code of the installed report without a server folder" 1 "$rc"
rc=0
/usr/bin/tovashel-publish "$work/no-such-source" "$work/content" 2>/dev/null || rc=$?
expect_eq "exit code of the installed publish tool without a source folder" 1 "$rc"
rc=0
/usr/bin/tovashel-command "$work/no-such-server" --site Lobby status-now 2>/dev/null || rc=$?
expect_eq "exit code of the installed command tool without the site's folder" 1 "$rc"
for entry in /usr/share/applications/tovashel.desktop /etc/xdg/autostart/tovashel.desktop; do
  desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
done

phase "first start from the launcher in a home without a program folder"
home=$work/home
mkdir -p "$home"
# No user systemd here: the launcher starts the player itself, in ~/Tovashel.
HOME=$home /usr/libexec/tovashel/tovashel-start &
player=$!
# Its start-up boxes ("not on disk", "creating the sample", the validation
# stop) are answered as a person would, once each (again after 2 s if still up).
declare -A pressed=()
for _ in $(seq 1 300); do
  kill -0 "$player" 2>/dev/null || break
  for id in $(xdotool search --all --onlyvisible --pid "$player" --name '^Video Player$' 2>/dev/null); do
    now=$(date +%s)
    if [ -z "${pressed[$id]:-}" ] || [ $((now - pressed[$id])) -ge 2 ]; then
      pressed[$id]=$now
      xdotool key --window "$id" Return 2>/dev/null || true
    fi
  done
  sleep 0.2
done
rc=0
wait "$player" || rc=$?
player=
expect_eq "exit code of the first start" 1 "$rc"
expect_eq "boxes answered" 3 "${#pressed[@]}"
folder=$home/Tovashel
for sub in Slides AltSlides Videos AltVideos Logs; do
  [ -d "$folder/$sub" ] || fail "$folder/$sub not created"
done
expect_eq "lines of the sample settings file" 60 "$(grep -c $'\r$' "$folder/Tovashel.Set" 2>/dev/null)"
expect_eq "mode of the sample settings file, which holds the FTP password" 600 "$(stat -c %a "$folder/Tovashel.Set")"
grep -q $'^BOJ  v'"$version"$'\r$' <(cut -c19- "$folder/Logs/Tovashel.Log") || fail "no BOJ line in the log"
expect_eq "last log line" $'EOJ\r' "$(tail -n1 "$folder/Logs/Tovashel.Log" | cut -c19-)"

phase "remove and purge"
dpkg -r tovashel
[ ! -e /usr/bin/tovashel ] || fail "/usr/bin/tovashel left after dpkg -r"
[ ! -e /usr/lib/systemd/user/tovashel.service ] || fail "the unit left after dpkg -r"
dpkg --purge tovashel
[ ! -e /etc/xdg/autostart/tovashel.desktop ] || fail "the autostart entry left after purge"
left=$(find /etc/systemd/user -name 'tovashel*' 2>/dev/null)
expect_eq "unit links left after purge" "" "$left"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "package: ok (${SECONDS} s)"
