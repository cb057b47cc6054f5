#!/usr/bin/env bash
# Makes the archive a Windows user downloads, Vantorix-<version>-win64.zip, from the Windows
# build (scripts/windows-build.sh; arguments go to its configure step, for example
# -DVANTORIX_TOOL_PATH=/path/to/ipatool.exe to ship the real download tool instead of the
# stand-in). Inside one folder: vantorix.exe (its icon is a resource), tools/ipatool.exe (the
# tool whose digest the program pins), a short Russian README.txt, LICENSE.txt and
# THIRD-PARTY-NOTICES.txt (the libraries linked into the programs). Prints the archive's path.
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

# Every library linked into the program must have its notice.
python3 scripts/windows_notices_check.py packaging/windows/THIRD-PARTY-NOTICES.txt "$app/vantorix.map" >&2

name="Vantorix-$version-win64"
stage="$build/package/$name"
rm -rf "$build/package"
mkdir -p "$stage/tools"
cp "$app/vantorix.exe" "$stage/"
cp "$app/tools/ipatool.exe" "$stage/tools/"
# Notepad of Windows 7 needs CR LF line ends and recognises UTF-8 by its byte-order mark.
windows_text() { printf '\xef\xbb\xbf'; sed 's/$/\r/' "$@"; }
sed "s/@VERSION@/$version/" packaging/windows/README.txt | windows_text > "$stage/README.txt"
windows_text LICENSE > "$stage/LICENSE.txt"
# The notices end with the long licence texts they refer to, as Debian keeps them.
{
  cat packaging/windows/THIRD-PARTY-NOTICES.txt
  for text in LGPL-3 Apache-2.0 CC0-1.0; do
    printf '\n----- %s -----\n\n' "$text"
    cat "/usr/share/common-licenses/$text"
  done
} | windows_text > "$stage/THIRD-PARTY-NOTICES.txt"

archive="$build/$name.zip"
rm -f "$archive"
(cd "$build/package" && zip -qrX "$archive" "$name")
echo "$archive"
