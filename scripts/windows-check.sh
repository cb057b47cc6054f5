#!/usr/bin/env bash
# Compiles every program source (and the download-tool stand-in the demo ships) for Windows x64 with mingw-w64 (syntax and types only; the
# libraries' headers are the host's), so code that only builds on POSIX shows up on Linux.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --windows-check
bash scripts/build.sh >/dev/null  # for the generated headers
build="${VANTORIX_BUILD_DIR:-build}"
qt=/usr/include/x86_64-linux-gnu/qt5
failed=0
for source in $(git ls-files 'src/*.cpp' 'testing/fake-ipatool/*.cpp' | grep -v '/posix\.cpp$'); do
  if ! x86_64-w64-mingw32-g++-posix -std=c++23 -Wall -Wextra -fsyntax-only -Isrc -Itesting -Itesting/fake-ipatool -I"$build/src/app/generated" \
      -idirafter /usr/include -idirafter "$qt" -idirafter "$qt/QtCore" -idirafter "$qt/QtGui" -idirafter "$qt/QtWidgets" -idirafter /usr/include/x86_64-linux-gnu \
      -DASIO_STANDALONE -D_WIN32_WINNT=0x0601 -DQT_NO_KEYWORDS "$source"; then
    echo "not for Windows: $source"
    failed=1
  fi
done
exit $failed
