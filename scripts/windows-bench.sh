#!/usr/bin/env bash
# The device command "apps" with 200 and 20000 applications: the Linux build beside the Windows
# build under Wine, against the same phone simulator (the Linux one, on a free TCP port). Prints
# the median wall time of RUNS starts each (default 7), the ratio, Wine's bare start-up cost
# (the self-test), and the sizes of vantorix.exe and of the package. The two records must match
# byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
linux="${VANTORIX_BUILD_DIR:-build}"
windows="${VANTORIX_WINDOWS_BUILD_DIR:-build-mingw}"
runs="${RUNS:-7}"
bash scripts/build.sh >/dev/null
bash scripts/windows-package.sh >/dev/null
linux="$(cd "$linux" && pwd)"
windows="$(cd "$windows" && pwd)"
wine=/usr/lib/wine/wine64
export WINEDEBUG=-all WINEPREFIX="$windows/wine/bench"
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
work=$(mktemp -d)
sim=""
trap '[ -n "$sim" ] && kill "$sim" 2>/dev/null; /usr/lib/wine/wineserver -k 2>/dev/null; rm -rf "$work"' EXIT

# Median wall time in milliseconds of `runs` starts of the command; its output goes to $work/out.
median_ms() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" >"$work/out"
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

printf '%-28s %10s %10s %7s\n' "command" "Linux ms" "Wine ms" "ratio"
base=$(median_ms "$wine" "$windows/src/app/vantorix.exe" --self-test)
printf '%-28s %10s %10s %7s\n' "--self-test (start-up)" "-" "$base" "-"
for count in 200 20000; do
  echo "{\"phones\":[{\"serial\":\"BENCH\",\"connections\":[\"USB\"],\"generatedApps\":$count}]}" > "$work/phones.json"
  "$linux/testing/phonesim/phonesim" --config "$work/phones.json" --listen tcp:127.0.0.1:0 >"$work/address" &
  sim=$!
  for _ in $(seq 100); do [ -s "$work/address" ] && break; sleep 0.1; done
  export USBMUXD_SOCKET_ADDRESS; USBMUXD_SOCKET_ADDRESS=$(head -1 "$work/address")
  on_linux=$(median_ms "$linux/src/app/vantorix" --device-json apps BENCH)
  cp "$work/out" "$work/linux.json"
  on_wine=$(median_ms "$wine" "$windows/src/app/vantorix.exe" --device-json apps BENCH)
  cmp -s "$work/out" "$work/linux.json" || { echo "the records of the two builds differ for $count applications" >&2; exit 1; }
  printf '%-28s %10s %10s %7s\n' "--device-json apps ($count)" "$on_linux" "$on_wine" \
    "$(awk -v a="$on_wine" -v b="$on_linux" 'BEGIN { printf "%.1f", a / (b > 0 ? b : 1) }')"
  kill "$sim"; wait "$sim" 2>/dev/null || true; sim=""
done
echo "vantorix.exe: $(stat -c %s "$windows/src/app/vantorix.exe") bytes"
for zip in "$windows"/Vantorix-*-win64.zip; do echo "$(basename "$zip"): $(stat -c %s "$zip") bytes"; done
