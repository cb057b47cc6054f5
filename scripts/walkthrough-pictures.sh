#!/usr/bin/env bash
# Makes the pictures of the README's walkthrough (docs/walkthrough-*.png): runs the walkthrough
# test offscreen on the demo phone and the download-tool stand-in's demo account, which saves
# a picture of each step when asked to.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >&2
build="${VANTORIX_BUILD_DIR:-build}"
pictures=$(mktemp -d)
trap 'rm -rf "$pictures"' EXIT
QT_QPA_PLATFORM=offscreen VANTORIX_WALKTHROUGH_PICTURES="$pictures" \
  "$build/tests/window/workflows_walkthrough_test" > /dev/null
mkdir -p docs
for picture in "$pictures"/*.png; do
  cp "$picture" "docs/walkthrough-$(basename "$picture")"
  echo "docs/walkthrough-$(basename "$picture")"
done
