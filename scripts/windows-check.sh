#!/usr/bin/env bash
# Compiles every program source (and the download-tool stand-in the demo ships) for Windows x64 with mingw-w64 (syntax and types only; the
# libraries' headers are the host's), so code that only builds on POSIX shows up on Linux.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --windows-check
bash scripts/build.sh >/dev/null  # for the generated headers
build="${VANTORIX_BUILD_DIR:-build}"
qt=/usr/include/x86_64-linux-gnu/qt5

# The compile definitions the build gives a source (those of its folder for a source the host
# build leaves out, such as the Windows platform file), NUL-separated, so the check compiles
# each file exactly as configured.
definitions() {
  python3 - "$build/compile_commands.json" "$PWD/$1" <<'PY'
import json, os, shlex, sys
entries = json.load(open(sys.argv[1]))
source = sys.argv[2]
match = [e for e in entries if e["file"] == source] or \
        [e for e in entries if os.path.dirname(e["file"]) == os.path.dirname(source)]
if match:
    words = match[0].get("arguments") or shlex.split(match[0]["command"])
    sys.stdout.write("".join(word + "\0" for word in words if word.startswith("-D")))
PY
}

failed=0
for source in $(git ls-files 'src/*.cpp' 'testing/fake-ipatool/*.cpp' | grep -v '/posix\.cpp$'); do
  mapfile -d '' defines < <(definitions "$source")
  if ! x86_64-w64-mingw32-g++-posix -std=c++23 -Wall -Wextra -fsyntax-only -Isrc -Itesting -Itesting/fake-ipatool -I"$build/src/app/generated" \
      -idirafter /usr/include -idirafter "$qt" -idirafter "$qt/QtCore" -idirafter "$qt/QtGui" -idirafter "$qt/QtWidgets" \
      -idirafter /usr/include/x86_64-linux-gnu "${defines[@]}" -D_WIN32_WINNT=0x0601 "$source"; then
    echo "not for Windows: $source"
    failed=1
  fi
done
exit $failed
