#!/usr/bin/env bash
# Run inside a virtual display (xvfb-run … window-picture.sh PROGRAM FILE): starts the window,
# waits until what it shows has stayed the same for two seconds (the phone found and its
# applications listed), saves the window as a PNG to FILE and ends the program.
set -euo pipefail
program=$1
picture=$2

"$program" &
window=$!
trap 'kill $window 2>/dev/null || true' EXIT

# The main window: the program's largest top-level window.
id=""
for _ in $(seq 100); do
  id=$(xwininfo -root -children 2>/dev/null | awk '/\("vantorix" / {
         for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, size, /[x+]/); area = size[1] * size[2] }
         if (area > best) { best = area; id = $1 } }
       END { print id }')
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || { echo "the window did not appear" >&2; exit 1; }

previous=""
same=0
for _ in $(seq 120); do
  sleep 0.5
  current=$(import -window "$id" png:- 2>/dev/null | md5sum)
  if [ "$current" = "$previous" ]; then
    same=$((same + 1))
    [ "$same" -ge 4 ] && break
  else
    same=0
  fi
  previous=$current
done
import -window "$id" "$picture"
