#!/usr/bin/env bash
# Windows 7 SP1 floor: lists every DLL and function that each given program imports
# (x86_64-w64-mingw32-objdump -p) and fails on a DLL that Windows 7 SP1 does not have (the
# api-ms-win-* and ext-ms-* sets among them) or on a function that came with Windows 8 or later.
#   bash scripts/windows-floor.sh build-mingw/src/app/vantorix.exe build-mingw/src/app/tools/ipatool.exe
# Functions the program looks up at run time (Qt does so for DPI and the like) are not imports
# and are not seen here; they need their own fallback.
set -euo pipefail

# System DLLs present on a plain Windows 7 SP1 x64 (lower case). A DLL outside this list fails
# until someone checks it and adds it here.
windows7_dlls=" advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll d2d1.dll d3d9.dll dnsapi.dll
 dwmapi.dll dwrite.dll gdi32.dll hid.dll imm32.dll iphlpapi.dll kernel32.dll mpr.dll msimg32.dll mswsock.dll
 msvcrt.dll ncrypt.dll netapi32.dll ntdll.dll ole32.dll oleaut32.dll opengl32.dll powrprof.dll psapi.dll
 rpcrt4.dll secur32.dll setupapi.dll shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll
 winhttp.dll wininet.dll winmm.dll winspool.drv ws2_32.dll wtsapi32.dll "

# Functions that Windows 8 or later introduced and that toolchains and libraries commonly pull
# in. Source: the Requirements table ("Minimum supported client") of each function's page in
# Microsoft's Windows API reference. Patterns are extended regular expressions on the name.
newer_functions=(
  'GetSystemTimePreciseAsFileTime'                          # Windows 8
  'CreateFile2'                                             # Windows 8
  'CopyFile2'                                               # Windows 8
  'WaitOnAddress|WakeByAddressSingle|WakeByAddressAll'      # Windows 8
  'InitializeSynchronizationBarrier|EnterSynchronizationBarrier|DeleteSynchronizationBarrier'  # Windows 8
  'GetCurrentThreadStackLimits'                             # Windows 8
  'GetOverlappedResultEx'                                   # Windows 8
  'PathCch[A-Za-z]*'                                        # Windows 8
  'SetDefaultDllDirectories|AddDllDirectory|RemoveDllDirectory'  # Windows 8 (Windows 7 only with KB2533623)
  'GetPackageFamilyName|GetCurrentPackageFullName|GetCurrentPackageId'  # Windows 8
  'SetProcessDpiAwareness|GetDpiForMonitor'                 # Windows 8.1
  'SetThreadDescription|GetThreadDescription'               # Windows 10, 1607
  'GetDpiForWindow|GetDpiForSystem|AdjustWindowRectExForDpi|EnableNonClientDpiScaling|SystemParametersInfoForDpi'  # Windows 10, 1607
  'SetProcessDpiAwarenessContext|SetThreadDpiAwarenessContext'  # Windows 10, 1703 / 1607
  'VirtualAllocFromApp|MapViewOfFileFromApp|CreateFileMappingFromApp'  # Windows 10
)
windows7_dlls=" $(echo $windows7_dlls) "
newer="^(${newer_functions[0]}"
for pattern in "${newer_functions[@]:1}"; do newer+="|$pattern"; done
newer+=")\$"

[ $# -gt 0 ] || { echo "usage: $0 PROGRAM.exe..." >&2; exit 2; }
failed=0
for program in "$@"; do
  imports=$(x86_64-w64-mingw32-objdump -p "$program" | awk '
    /DLL Name:/ { dll = tolower($3); print dll; next }
    dll != "" && /^\t[0-9a-f]+\t/ { print dll " " $3 }
    /^$/ { dll = "" }')
  dlls=$(printf '%s\n' "$imports" | awk 'NF == 1' | sort -u)
  functions=$(printf '%s\n' "$imports" | awk 'NF == 2' | wc -l)
  echo "$(basename "$program"): $(echo "$dlls" | wc -l) DLLs, $functions functions: $(echo $dlls)"
  for dll in $dlls; do
    if [[ "$dll" == api-ms-win-* || "$dll" == ext-ms-* || "$windows7_dlls" != *" $dll "* ]]; then
      echo "  not on Windows 7 SP1: $dll"
      failed=1
    fi
  done
  while read -r dll function; do
    echo "  newer than Windows 7: $function ($dll)"
    failed=1
  done < <(printf '%s\n' "$imports" | awk -v newer="$newer" 'NF == 2 && $2 ~ newer')
done
exit $failed
