#!/usr/bin/env bash
# Run inside a virtual display and a session bus (xvfb-run … dbus-run-session -- …): starts the
# window with its accessibility bridge on, waits until the status line counts the phone's
# applications, then checks the accessibility tree.
#   window-xvfb.sh PROGRAM --check APPS      (APPS: the rows the table must list)
set -euo pipefail
program=$1
mode=$2
argument=$3
probe="/usr/bin/python3 $(dirname "$0")/window_probe.py"  # the system's Python has pyatspi

export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The session bus starts the accessibility bus on the first question; the program needs it
# running when it starts.
address=""
for _ in $(seq 100); do
  address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ') && break
  sleep 0.05
done
export AT_SPI_BUS_ADDRESS="$address"  # clients find the same bus without asking again

registered() {
  dbus-send --bus="$address" --print-reply=literal --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.a11y.atspi.Registry 2>/dev/null | grep -q true
}

# The program starts the accessibility registry itself when its bridge registers. Qt 5.15's
# bridge sometimes misses its start on a fresh bus and never registers; such a start is ended
# and made again. No client asks the registry before the program is in it.
window=""
trap 'kill $window 2>/dev/null || true' EXIT
for attempt in 1 2 3 4 5; do
  "$program" &
  window=$!
  for _ in $(seq 50); do
    registered && break
    sleep 0.1
  done
  registered && break
  echo "the program did not register on the accessibility bus; starting it again" >&2
  kill "$window" 2>/dev/null || true
  wait "$window" 2>/dev/null || true
done
sleep 1

for _ in $(seq 120); do
  case "$($probe --status)" in
    "Приложений на выбранном iPhone:"*) break ;;
  esac
  sleep 0.5
done
case "$mode" in
  --check) $probe --check --apps "$argument" ;;
  *) echo "usage: $0 PROGRAM --check APPS" >&2; exit 2 ;;
esac
