#!/usr/bin/env bash
# Makes the archive a Windows user downloads, Vantorix-<version>-win64.zip, from the Windows
# build (scripts/windows-build.sh; arguments go to its configure step, for example
# -DVANTORIX_TOOL_PATH=/path/to/ipatool.exe to ship the real download tool instead of the
# stand-in). Inside one folder: vantorix.exe, tools/ipatool.exe (the tool whose digest the
# program pins), the icon "Вантрикс.ico" and a short Russian README.txt. Prints the archive's path.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/windows-build.sh "$@" >&2
build="$(cd "${VANTORIX_WINDOWS_BUILD_DIR:-build-mingw}" && pwd)"
app="$build/src/app"

config="$app/generated/app/build_config.h"
version=$(sed -n 's/.*kVersion = "\(.*\)";.*/\1/p' "$config")
[ -n "$version" ] || { echo "no version text in $config" >&2; exit 1; }

# The program runs only the tool whose digest it carries: check the pair before shipping it.
pinned=$(sed -n 's/.*kExpectedToolSha256 = "\([0-9a-f]*\)";.*/\1/p' "$config")
shipped=$(sha256sum "$app/tools/ipatool.exe" | cut -d' ' -f1)
if [ "$pinned" != "$shipped" ]; then
  echo "tools/ipatool.exe ($shipped) is not the download tool the program pins ($pinned)" >&2
  exit 1
fi

name="Vantorix-$version-win64"
stage="$build/package/$name"
rm -rf "$build/package"
mkdir -p "$stage/tools"
cp "$app/vantorix.exe" "$stage/"
cp "$app/tools/ipatool.exe" "$stage/tools/"
if [ -f "assets/Вантрикс.ico" ]; then
  cp "assets/Вантрикс.ico" "$stage/"
fi
# Notepad of Windows 7 needs CR LF line ends and recognises UTF-8 by its byte-order mark.
{ printf '\xef\xbb\xbf'; sed "s/@VERSION@/$version/; s/\$/\r/" packaging/windows/README.txt; } > "$stage/README.txt"

archive="$build/$name.zip"
rm -f "$archive"
(cd "$build/package" && zip -qrX "$archive" "$name")
echo "$archive"
