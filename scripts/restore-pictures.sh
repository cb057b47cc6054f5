#!/usr/bin/env bash
# Makes the pictures of the README's restore (docs/restore-*.png): runs the restore walkthrough
# on a virtual display (Xvfb) with the demo phone, whose writes are slowed so the copy is still
# under way, and saves the screen as a person sees it: the plan box, then the status line
# in the middle of a transfer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >&2
build="${VANTORIX_BUILD_DIR:-build}"
pictures=$(mktemp -d)
trap 'rm -rf "$pictures"' EXIT
QT_QPA_PLATFORM=xcb VANTORIX_RESTORE_PICTURES="$pictures" \
  xvfb-run -a -s "-screen 0 1100x760x24" "$build/tests/window/workflows_restore_test" restoreWalkthrough > /dev/null
mkdir -p docs
for picture in "$pictures"/*.png; do
  cp "$picture" "docs/$(basename "$picture")"
  echo "docs/$(basename "$picture")"
done
