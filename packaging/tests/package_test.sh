#!/bin/sh
# The Debian package as a user receives it: its files, its dependencies, Debian's and AppStream's
# checks, then the unpacked executable started with a home of its own until it is told to quit.
# Needs a display (xvfb-run); runs on a session bus of its own so no running copy takes the start.
set -eu
if [ -z "${TMR_IN_BUS:-}" ]; then
  TMR_IN_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
app=""
cleanup() {
  status=$?
  set +e
  if [ -n "$app" ] && kill -0 "$app" 2>/dev/null; then
    kill "$app"
    wait "$app"
  fi
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT
fail() {
  echo "package test: $*" >&2
  exit 1
}

# --- What the package declares and holds.
version=$(dpkg-deb -f "$deb" Version)
[ "$(dpkg-deb -f "$deb" Package)" = tamarino ] || fail "package name"
[ "$(basename "$deb")" = "tamarino_${version}_amd64.deb" ] || fail "file name does not carry version $version"

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort >"$tmp/files"
sort >"$tmp/expected" <<'EOF'
-rwxr-xr-x root/root ./usr/bin/tamarino
-rw-r--r-- root/root ./usr/share/applications/jp.tamarino.Tamarino.desktop
-rw-r--r-- root/root ./usr/share/doc/tamarino/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/tamarino/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/16x16/apps/jp.tamarino.Tamarino.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/jp.tamarino.Tamarino.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/48x48/apps/jp.tamarino.Tamarino.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/64x64/apps/jp.tamarino.Tamarino.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/jp.tamarino.Tamarino.png
-rw-r--r-- root/root ./usr/share/man/man1/tamarino.1.gz
-rw-r--r-- root/root ./usr/share/metainfo/jp.tamarino.Tamarino.metainfo.xml
EOF
diff -u "$tmp/expected" "$tmp/files" || fail "unexpected contents (- expected, + in the package)"
dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' | grep . &&
  fail "folders that are not root-owned 0755"

dpkg-deb -x "$deb" "$tmp/root"
exe="$tmp/root/usr/bin/tamarino"
share="$tmp/root/usr/share"

# Every library the executable loads comes from a package it depends on.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
echo "$depends" | tr ',|' '\n\n' | awk '{ print $1 }' >"$tmp/depends"
grep -e '-dev$' "$tmp/depends" && fail "depends on a development package"
libs=$(readelf -d "$exe" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')
dpkg -S $(for lib in $libs; do echo "*/x86_64-linux-gnu/$lib"; done) >"$tmp/owners" 2>/dev/null || true
for lib in $libs; do
  pkg=$(awk -v end="/x86_64-linux-gnu/$lib" 'index($0, ":amd64: ") &&
    substr($0, length($0) - length(end) + 1) == end { sub(/:.*/, ""); print; exit }' "$tmp/owners")
  [ -n "$pkg" ] || fail "no installed package holds $lib"
  grep -qxF "$pkg" "$tmp/depends" || fail "$lib comes from $pkg, which Depends lacks"
done

# Debian's checks: no error or warning, and the hardening flags in place.
lintian -I --fail-on error,warning "$deb" >"$tmp/lintian" 2>&1 || {
  cat "$tmp/lintian"
  fail "lintian"
}
cat "$tmp/lintian"
grep -q hardening- "$tmp/lintian" && fail "the executable lacks hardening flags"

appstreamcli validate --no-net --strict "$share/metainfo/jp.tamarino.Tamarino.metainfo.xml"
# The metadata together with the desktop entry and icons it refers to.
appstreamcli validate-tree --no-net --strict "$tmp/root"
desktop-file-validate "$share/applications/jp.tamarino.Tamarino.desktop"
grep -qx 'Name=タマリノ' "$share/applications/jp.tamarino.Tamarino.desktop" || fail "desktop entry name"

# --- The unpacked executable, started as a user would, with a scratch home.
c++ -std=c++20 -O1 -o "$tmp/x_window" "$here/x_window.cpp" $(pkg-config --cflags --libs x11)
home="$tmp/home"
mkdir "$home"
HOME="$home" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  "$exe" >"$tmp/app.log" 2>&1 &
app=$!
up() {
  kill -0 "$app" 2>/dev/null || {
    cat "$tmp/app.log"
    app=""
    fail "the app ended by itself"
  }
}

window=""
for _ in $(seq 200); do
  up
  window=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window shown"
[ "$(xdotool getwindowname "$window")" = タマリノ ] || fail "window title"
[ -d "$home/タマリノデータ/backups" ] || fail "data folder not made under the scratch home"
[ -f "$home/share/Tamarino/index.html" ] || fail "page file not written"

# A drawn page shows many colours (text, icons, theme); a blank view shows one or two.
colours=0
for _ in $(seq 200); do
  up
  colours=$("$tmp/x_window" colours "$window")
  [ "$colours" -ge 200 ] && break
  sleep 0.1
done
[ "$colours" -ge 200 ] || fail "the window stays blank ($colours colours)"
echo "window shown, $colours colours"

sleep 1
up
helpers=$(pgrep -P "$app" || true)
[ -n "$helpers" ] || fail "no web process"

"$tmp/x_window" close "$window"
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "still running 10 s after the window was closed"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || {
  cat "$tmp/app.log"
  fail "ended with status $status"
}
for pid in $helpers; do
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "web process $pid outlived the app"
done
if grep -E 'CRITICAL|WARNING' "$tmp/app.log"; then fail "the app warned"; fi
echo "ok: $(basename "$deb")"
