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
[ -n "$address" ] || { echo "no accessibility bus on the session bus" >&2; exit 1; }
export AT_SPI_BUS_ADDRESS="$address"  # clients find the same bus without asking again
# Published on the display as the bus launcher does when it owns it: Qt 5.15 reads it while its
# bridge starts and opens the connection at once. Asked through the session bus instead, it
# registers before that connection is open and never again.
xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$address"

registered() {
  dbus-send --bus="$address" --print-reply=literal --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.a11y.atspi.Registry 2>/dev/null | grep -q true
}

# The program starts the accessibility registry itself when its bridge registers; no client
# asks the registry before the program is in it.
"$program" &
window=$!
trap 'kill $window 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  registered && break
  sleep 0.1
done
registered || { echo "the program did not register on the accessibility bus" >&2; exit 1; }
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
