#!/usr/bin/env bash
# Runs one test program inside its own X server (Xvfb) with a window manager (openbox) and its
# own D-Bus session, with HOME and the XDG folders in a fresh temporary directory, so tests never
# touch the user's desktop, files or keyring and can run side by side.
#   with-display.sh [--keyring | --no-display] PROGRAM [ARGS...]
# --keyring also starts gnome-keyring's Secret Service on that session bus, unlocked.
# --no-display gives the program only the fresh folders: no X server, no D-Bus session (pure tests).
set -u

keyring=0
display=1
case "${1:-}" in
  --keyring) keyring=1; shift ;;
  --no-display) display=0; shift ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/vellisent-test.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
  [ -n "${GNOME_KEYRING_PID:-}" ] && kill "$GNOME_KEYRING_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home"
export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=xcb
unset VELLISENT_DATA_DIR WAYLAND_DISPLAY SESSION_MANAGER

if [ "$display" = 0 ]; then
  unset DISPLAY DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM
  "$@"
  exit $?
fi

# The X server picks a free display number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 1 200); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "with-display: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

eval "$(dbus-launch --sh-syntax)"

if [ "$keyring" = 1 ]; then
  eval "$(printf 'vellisent-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
  # The daemon may detach; remember it so it dies with the test.
  export GNOME_KEYRING_PID
fi

"$@"
