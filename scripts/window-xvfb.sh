#!/usr/bin/env bash
# Run inside a virtual display and a session bus (xvfb-run … dbus-run-session -- …): starts the
# window with its accessibility bridge on, waits until the status line counts the phone's
# applications, then either saves the window as a PNG or checks the accessibility tree.
#   window-xvfb.sh PROGRAM --picture FILE
#   window-xvfb.sh PROGRAM --check APPS      (APPS: the rows the table must list)
set -euo pipefail
program=$1
mode=$2
argument=$3
probe="/usr/bin/python3 $(dirname "$0")/window_probe.py"  # the system's Python has pyatspi

export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
/usr/libexec/at-spi-bus-launcher --launch-immediately &
bus=$!
# The program looks for the accessibility bus once, when it starts.
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.05
done
"$program" &
window=$!
trap 'kill "$window" "$bus" 2>/dev/null || true' EXIT

for _ in $(seq 120); do
  [ -n "${WINDOW_DEBUG:-}" ] && { ps -p "$window" -o pid=,stat= || echo gone; $probe --status; }
  case "$($probe --status)" in
    "Приложений на выбранном iPhone:"*) break ;;
  esac
  sleep 0.5
done
case "$mode" in
  --picture)
    sleep 0.5  # let the last frame reach the screen
    import -window root -crop "$($probe --geometry)" +repage "$argument"
    ;;
  --check)
    $probe --check --apps "$argument"
    ;;
esac
