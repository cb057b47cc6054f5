#!/usr/bin/env bash
# Makes the README's picture of a phone's trust prompt (docs/trust-prompt.png): the demo phone
# as a phone that has never trusted this computer and whose owner has not answered yet, so the
# window is photographed while it waits for "Доверять".
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >&2
build="${VANTORIX_BUILD_DIR:-build}"
scratch=$(mktemp -d)
cleanup() {
  [ -n "${simulator:-}" ] && kill "$simulator" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

python3 - testing/phonesim/demo.json "$scratch/untrusted.json" <<'PY'
import json, sys
config = json.load(open(sys.argv[1], encoding="utf-8"))
for phone in config["phones"]:
    phone["paired"] = False
    phone["trustPrompt"] = {}
json.dump(config, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False)
PY
"$build/testing/phonesim/phonesim" --config "$scratch/untrusted.json" --listen "unix:$scratch/usbmuxd" > "$scratch/address" &
simulator=$!
for _ in $(seq 100); do
  [ -s "$scratch/address" ] && break
  sleep 0.05
done
mkdir -p docs
USBMUXD_SOCKET_ADDRESS="$scratch/usbmuxd" bash scripts/run.sh --screenshot docs/trust-prompt.png
