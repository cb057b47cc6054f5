#!/usr/bin/env bash
# Reads the window from outside through AT-SPI on a virtual display, with the demo phone: every
# control reachable by its role and name, the status line, the table and the text boxes
# readable. Needs a build (./build or $VANTORIX_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VANTORIX_BUILD_DIR:-build}"
scratch=$(mktemp -d)
"$build/testing/phonesim/phonesim" --config testing/phonesim/demo.json --listen "unix:$scratch/usbmuxd" > "$scratch/address" &
simulator=$!
trap 'kill "$simulator" 2>/dev/null || true; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do
  [ -s "$scratch/address" ] && break
  sleep 0.05
done
export USBMUXD_SOCKET_ADDRESS="$scratch/usbmuxd" AppData="$scratch/data"
unset QT_QPA_PLATFORM  # the real X11 platform, on the virtual display
# -noreset: the display keeps what is published on its root window after that client leaves.
xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x900x24 -noreset" \
  dbus-run-session -- bash scripts/window-xvfb.sh "$build/src/app/vantorix" --check 12
