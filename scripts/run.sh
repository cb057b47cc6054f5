#!/usr/bin/env bash
# Sets up, builds and starts Vantorix. When no usbmux daemon is reachable (and none is named in
# USBMUXD_SOCKET_ADDRESS), the built-in demo phone stands in for a real one.
#
#   bash scripts/run.sh                       opens the window
#   bash scripts/run.sh --screenshot FILE     opens the window on a virtual display, waits until
#                                             the phone's applications are listed, saves a PNG
#                                             picture of the window to FILE and ends
#   bash scripts/run.sh ARGUMENTS…            any other arguments go to the program
#                                             (for example --device-json devices)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >&2  # standard output is the program's own
build="${VANTORIX_BUILD_DIR:-build}"
program="$build/src/app/vantorix"

screenshot=""
if [ "${1:-}" = "--screenshot" ]; then
  [ -n "${2:-}" ] || { echo "usage: $0 --screenshot FILE" >&2; exit 2; }
  screenshot=$(realpath -m "$2")
  shift 2
fi

scratch=$(mktemp -d)
cleanup() {
  [ -n "${simulator:-}" ] && kill "$simulator" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

if [ -z "${USBMUXD_SOCKET_ADDRESS:-}" ] && [ ! -S /var/run/usbmuxd ]; then
  "$build/testing/phonesim/phonesim" --config testing/phonesim/demo.json --listen "unix:$scratch/usbmuxd" \
    > "$scratch/address" &
  simulator=$!
  # The simulator prints its address once it listens.
  for _ in $(seq 100); do
    [ -s "$scratch/address" ] && break
    sleep 0.05
  done
  export USBMUXD_SOCKET_ADDRESS="$scratch/usbmuxd"
fi

if [ -z "$screenshot" ]; then
  "$program" "$@"
  exit
fi

# The picture: the window on a virtual display with a fresh data folder, taken once it shows the
# phone's applications.
export AppData="$scratch/data"
unset QT_QPA_PLATFORM  # the real X11 platform, on the virtual display
xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x900x24" bash scripts/window-picture.sh "$program" "$screenshot"
echo "$screenshot"
