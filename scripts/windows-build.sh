#!/usr/bin/env bash
# Builds the Windows x64 programs (vantorix.exe, tools/ipatool.exe, phonesim.exe and the
# GoogleTest suites) with mingw-w64 against the static SDK of Qt and the libraries.
# The SDK archive is VANTORIX_MINGW_SDK, else ../shared/windows/mingw-sdk.tar.xz beside the
# repository; it is unpacked once into the build folder (never into the source tree), and
# GoogleTest is built there once from Debian's sources with the same toolchain.
# Build folder: VANTORIX_WINDOWS_BUILD_DIR, else build-mingw. Extra arguments go to the
# configure step (for example -DVANTORIX_TOOL_PATH=... to ship the real download tool).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
bash scripts/setup.sh --windows

sdk="${VANTORIX_MINGW_SDK:-$root/../shared/windows/mingw-sdk.tar.xz}"
if [ ! -f "$sdk" ]; then
  echo "No Windows SDK: $sdk is missing. Put mingw-sdk.tar.xz at ../shared/windows/ beside the repository" >&2
  echo "or name it with VANTORIX_MINGW_SDK=/path/to/mingw-sdk.tar.xz." >&2
  exit 2
fi

build="${VANTORIX_WINDOWS_BUILD_DIR:-build-mingw}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

# Unpacked once per archive: the stamp holds the archive's digest. A different archive replaces
# the whole unpacked folder (nothing of the old one stays), and its files carry the time of
# unpacking, so everything built against the old one is compiled and linked again.
digest="$(sha256sum "$sdk" | cut -d' ' -f1)"
if [ "$(cat "$build/sdk/.stamp" 2>/dev/null)" != "$digest" ]; then
  echo "Unpacking the Windows SDK ${digest:0:12}… into $build/sdk"
  rm -rf "$build/sdk" "$build/sdk.new"
  mkdir -p "$build/sdk.new"
  tar -xJf "$sdk" -C "$build/sdk.new" --touch
  echo "$digest" > "$build/sdk.new/.stamp"
  mv "$build/sdk.new" "$build/sdk"
fi
sdk_root="$build/sdk/mingw-sdk"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

gtest_source="${VANTORIX_GTEST_SOURCE:-/usr/src/googletest}"
if [ ! -f "$build/gtest/.stamp" ]; then
  echo "Building GoogleTest for Windows"
  rm -rf "$build/gtest" "$build/gtest-build"
  cmake -S "$gtest_source" -B "$build/gtest-build" -G Ninja "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DVANTORIX_MINGW_SDK_ROOT="$sdk_root" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$build/gtest" >/dev/null
  cmake --build "$build/gtest-build" --target install >/dev/null
  touch "$build/gtest/.stamp"
fi

cmake --preset windows-cross -B "$build" "${launcher[@]}" \
  -DVANTORIX_MINGW_SDK_ROOT="$sdk_root" -DVANTORIX_MINGW_EXTRA_PREFIX="$build/gtest" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
