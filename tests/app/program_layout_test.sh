#!/usr/bin/env bash
# The program as it is built on Linux: the executable links no Qt, and its window mode is a
# module it loads from its own folder only.
#   program_layout_test.sh needed PROGRAM   no Qt library among the executable's DT_NEEDED
#   program_layout_test.sh window PROGRAM   the window mode finds its module beside the program
set -euo pipefail
mode=$1
program=$2

fail() {
  echo "$*" >&2
  exit 1
}

case "$mode" in
  needed)
    dynamic=$(readelf -d "$program")
    needed=$(grep '(NEEDED)' <<<"$dynamic") || fail "readelf lists no needed library for $program"
    if grep -i 'libQt' <<<"$needed" >&2; then
      fail "the program links Qt (above); the window belongs in its module"
    fi
    ;;
  window)
    scratch=$(mktemp -d)
    window=""
    trap '[ -n "$window" ] && kill "$window" 2>/dev/null; rm -rf "$scratch"' EXIT
    module="$(dirname "$program")/libvantorix_window.so"
    [ -f "$module" ] || fail "no window module beside the program: $module"

    # Alone in a folder the program cannot open the window, and says so in one line, even with
    # a module in the current folder and on the library search path.
    mkdir "$scratch/alone" "$scratch/elsewhere"
    cp "$program" "$scratch/alone/vantorix"
    cp "$module" "$scratch/elsewhere/"
    status=0
    (cd "$scratch/elsewhere" && LD_LIBRARY_PATH="$scratch/elsewhere" QT_QPA_PLATFORM=offscreen \
      "$scratch/alone/vantorix" 2>"$scratch/error") || status=$?
    [ "$status" -ne 0 ] || fail "the program without its module ended with status 0"
    [ "$(wc -l <"$scratch/error")" -eq 1 ] || fail "expected one line on standard error, got: $(cat "$scratch/error")"
    grep -qF "Не удалось загрузить модуль окна «$scratch/alone/libvantorix_window.so»" "$scratch/error" ||
      fail "unexpected message: $(cat "$scratch/error")"

    # Beside its module the program starts the window: it makes its data folder and stays up.
    AppData="$scratch/data" QT_QPA_PLATFORM=offscreen USBMUXD_SOCKET_ADDRESS="UNIX:$scratch/no-daemon" "$program" &
    window=$!
    for _ in $(seq 200); do
      [ -d "$scratch/data/Vantorix" ] && break
      kill -0 "$window" 2>/dev/null || fail "the window mode ended early"
      sleep 0.05
    done
    [ -d "$scratch/data/Vantorix" ] || fail "the window mode made no data folder"
    sleep 1
    kill -0 "$window" 2>/dev/null || fail "the window mode ended by itself"
    ;;
  *)
    fail "usage: $0 needed|window PROGRAM"
    ;;
esac
