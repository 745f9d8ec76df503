#!/bin/sh
# A second start of the app hands over to the running copy and ends at once; the first keeps
# running and receives the activation that brings its window to the front. Needs a display
# (xvfb-run) and a session bus (dbus-run-session or X11 autolaunch).
set -eu
exe=$1
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${TMR_IN_BUS:-}" ] && command -v dbus-run-session >/dev/null; then
  TMR_IN_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
home=$(mktemp -d)
first=""
monitor=""
cleanup() {
  status=$?
  set +e
  if [ -n "$monitor" ]; then
    kill "$monitor" 2>/dev/null
    wait "$monitor" 2>/dev/null
  fi
  if [ -n "$first" ]; then
    kill "$first" 2>/dev/null
    wait "$first" 2>/dev/null
  fi
  rm -rf "$home"
  exit "$status"
}
trap cleanup EXIT
export HOME="$home" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"

"$exe" &
first=$!
for _ in $(seq 100); do
  [ -f "$home/share/Tamarino/index.html" ] && break
  sleep 0.1
done
[ -f "$home/share/Tamarino/index.html" ] || { echo "first copy did not start"; exit 1; }
[ -d "$home/タマリノデータ/backups" ] || { echo "data folder missing under the home folder"; exit 1; }

# Watches the bus for the second start's activation call.
dbus-monitor --session "type='method_call',interface='org.gtk.Application',member='Activate'" >"$home/bus.log" 2>&1 &
monitor=$!
for _ in $(seq 50); do
  [ -s "$home/bus.log" ] && break
  sleep 0.1
done

# A start that ends before its activation leaves the process loses it only now and then, so
# several starts must each deliver theirs.
rm "$home/share/Tamarino/index.html"
starts=40
for _ in $(seq $starts); do
  if ! timeout 20 "$exe"; then
    echo "second start did not hand over to the first"
    exit 1
  fi
done
for _ in $(seq 50); do
  [ "$(grep -c "member=Activate" "$home/bus.log")" -ge $starts ] && break
  sleep 0.1
done
seen=$(grep -c "member=Activate" "$home/bus.log" || true)
[ "$seen" -eq $starts ] || { echo "only $seen of $starts activations reached the bus"; exit 1; }
[ ! -f "$home/share/Tamarino/index.html" ] || { echo "second start wrote the page file"; exit 1; }
kill -0 "$first" || { echo "first copy is gone"; exit 1; }
echo "ok"
