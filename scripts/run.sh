#!/usr/bin/env bash
# Sets up, builds and starts Vantorix.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build="${VANTORIX_BUILD_DIR:-build}"
exec "$build/src/app/vantorix" "$@"
