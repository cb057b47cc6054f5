#!/usr/bin/env bash
# Sets up, builds and starts Vantorix. When no usbmux daemon is reachable (and none is named in
# USBMUXD_SOCKET_ADDRESS), the built-in demo phone stands in for a real one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >&2  # standard output is the program's own
build="${VANTORIX_BUILD_DIR:-build}"

if [ -z "${USBMUXD_SOCKET_ADDRESS:-}" ] && [ ! -S /var/run/usbmuxd ]; then
  demo=$(mktemp -d)
  "$build/testing/phonesim/phonesim" --config testing/phonesim/demo.json --listen "unix:$demo/usbmuxd" \
    > "$demo/address" &
  simulator=$!
  trap 'kill "$simulator" 2>/dev/null || true; rm -rf "$demo"' EXIT
  # The simulator prints its address once it listens.
  for _ in $(seq 100); do
    [ -s "$demo/address" ] && break
    sleep 0.05
  done
  export USBMUXD_SOCKET_ADDRESS="$demo/usbmuxd"
fi

"$build/src/app/vantorix" "$@"
