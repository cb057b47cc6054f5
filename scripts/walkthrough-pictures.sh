#!/usr/bin/env bash
# Makes the pictures of the README's walkthroughs, on a virtual display (Xvfb, the real X11
# platform, as a user's screen draws the window). docs/walkthrough-*.png: runs the walkthrough
# test on the demo phone and the download-tool stand-in's demo account, which saves a picture
# of each step when asked to. docs/restore-*.png: runs the restore, the phone's writes slowed
# so a copy is still under way, and saves the screen as a person sees it: the plan box, then
# the status line in the middle of a transfer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >&2
build="${VANTORIX_BUILD_DIR:-build}"
pictures=$(mktemp -d)
trap 'rm -rf "$pictures"' EXIT
VANTORIX_WALKTHROUGH_PICTURES="$pictures" xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x900x24" \
  env QT_QPA_PLATFORM=xcb "$build/tests/window/workflows_walkthrough_test" > /dev/null
mkdir -p docs
QT_QPA_PLATFORM=xcb VANTORIX_RESTORE_PICTURES="$pictures/restore" \
  xvfb-run -a -s "-screen 0 1100x760x24" "$build/tests/window/workflows_restore_test" restoreWalkthrough > /dev/null
for picture in "$pictures"/*.png "$pictures"/restore/*.png; do
  name=$(basename "$picture")
  [[ $name == restore-* ]] || name="walkthrough-$name"
  cp "$picture" "docs/$name"
  echo "docs/$name"
done
