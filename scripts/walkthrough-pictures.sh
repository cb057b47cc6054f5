#!/usr/bin/env bash
# Makes the pictures of the README's walkthrough (docs/walkthrough-*.png): runs the walkthrough
# test on a virtual display (Xvfb, the real X11 platform, as a user's screen draws the window)
# on the demo phone and the download-tool stand-in's demo account; the test saves a picture of
# each step when asked to.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >&2
build="${VANTORIX_BUILD_DIR:-build}"
pictures=$(mktemp -d)
trap 'rm -rf "$pictures"' EXIT
VANTORIX_WALKTHROUGH_PICTURES="$pictures" xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x900x24" \
  env QT_QPA_PLATFORM=xcb "$build/tests/window/workflows_walkthrough_test" > /dev/null
mkdir -p docs
for picture in "$pictures"/*.png; do
  cp "$picture" "docs/walkthrough-$(basename "$picture")"
  echo "docs/walkthrough-$(basename "$picture")"
done
