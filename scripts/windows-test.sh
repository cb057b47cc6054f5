#!/usr/bin/env bash
# The Windows programs under Wine. Builds them (scripts/windows-build.sh, which needs the SDK),
# checks the Windows 7 floor of what ships, runs the Windows unit suites, then the program
# itself against the phone simulator on 127.0.0.1:27015 (the Windows default address) as a
# user whose name and folders are Cyrillic: self-test, the four device commands (installing an
# IPA from a Cyrillic folder) and, when the program has its window, the window with its data
# folder under AppData and a screenshot. Ends with "windows: N passed, M failed".
# Wine prefixes live in the build folder and are made once; a virtual display comes from xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VANTORIX_WINDOWS_BUILD_DIR:-build-mingw}"

if [ "${1:-}" != "--on-display" ]; then
  bash scripts/windows-package.sh > /dev/null  # builds, then packs the zip a user downloads
  # The window tests resize the main window up to 1600x900; Windows keeps a window within the screen.
  exec xvfb-run -a -s "-screen 0 1920x1200x24" bash "$0" --on-display
fi

build="$(cd "$build" && pwd)"
root="$PWD"
wine=/usr/lib/wine/wine64
export WINEDEBUG=-all
unset USBMUXD_SOCKET_ADDRESS
passed=0
failed=0
pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAILED: $1" >&2; failed=$((failed + 1)); }

# A prefix per user: the unit suites run as an ASCII-named user, the program as "Мария".
prefix() {
  local dir="$build/wine/$1"
  if [ ! -f "$dir/.made" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    WINEPREFIX="$dir" USER="$2" "$wine" wineboot -i >/dev/null 2>&1 || true
    WINEPREFIX="$dir" /usr/lib/wine/wineserver -w
    touch "$dir/.made"
  fi
  echo "$dir"
}

# Starts a lasting Wine session in a prefix with Wine's own background services, away from
# any pipe: a service started by a test would inherit the test's output and keep the test
# runner waiting for it until the session ends. The desktop is such a service, and it outlives
# the program that started it while any window is open, so the holder takes it first.
session() {
  end_session "$1"  # a server left by an interrupted run would refuse to start another
  WINEPREFIX="$1" /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
  WINEPREFIX="$1" "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
  local ready="$1/.desktop-ready" waited
  rm -f "$ready"
  WINEPREFIX="$1" "$wine" "$build/testing/desktop-holder/desktop-holder.exe" </dev/null >"$ready" 2>/dev/null &
  disown  # ended with the session
  for waited in $(seq 600); do
    grep -q ready "$ready" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "the Wine desktop did not start" >&2
  return 1
}
end_session() { WINEPREFIX="$1" /usr/lib/wine/wineserver -k 2>/dev/null || true; }

# Windows 7 floor of everything that ships.
if bash scripts/windows-floor.sh "$build/src/app/vantorix.exe" "$build/src/app/tools/ipatool.exe"; then
  pass "imports need nothing newer than Windows 7 SP1"
else
  fail "imports need something newer than Windows 7 SP1"
fi

# The zip a user downloads: the programs, the user's README and the licence files.
release=$(sed -n 's/^set(VANTORIX_VERSION \(.*\))$/\1/p' CMakeLists.txt)
unpacked="$build/wine/zip"
rm -rf "$unpacked"
mkdir -p "$unpacked"
unzip -q "$build/Vantorix-$release-win64.zip" -d "$unpacked"
shipped="$unpacked/Vantorix-$release-win64"
listing=$(cd "$shipped" && find . -type f | sort | tr '\n' ' ')
if [ "$listing" = "./LICENSE.txt ./README.txt ./THIRD-PARTY-NOTICES.txt ./tools/ipatool.exe ./vantorix.exe " ] &&
   grep -q "GNU GENERAL PUBLIC LICENSE" "$shipped/LICENSE.txt" &&
   grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$shipped/THIRD-PARTY-NOTICES.txt"; then
  pass "the zip holds the programs, README.txt, LICENSE.txt and THIRD-PARTY-NOTICES.txt"
else
  fail "the zip holds: $listing"
fi

# The shipped program's own resources: the icon Explorer shows (the one the window takes) and the
# version information of its properties.
resources=$(wrestool -l "$shipped/vantorix.exe" 2>&1 || true)
version_text=$(wrestool -x --raw --type=16 "$shipped/vantorix.exe" 2>/dev/null |
  python3 -c 'import sys; print(sys.stdin.buffer.read().decode("utf-16-le", "replace"))' | tr -d '\0' || true)
wrestool -x --type=14 --name=IDI_ICON1 "$shipped/vantorix.exe" > "$build/resource-icon.ico" 2>/dev/null || true
if grep -q "type=group_icon" <<<"$resources" && grep -q "type=version" <<<"$resources" &&
   [ "$(icotool -l "$build/resource-icon.ico" 2>&1)" = "$(icotool -l "assets/Вантрикс.ico" 2>&1)" ] &&
   grep -q "ProductName.*Вантрикс" <<<"$version_text" && grep -q "ProductVersion.*$release" <<<"$version_text"; then
  pass "vantorix.exe carries its icon and version $release as resources"
else
  fail "resources of vantorix.exe: $resources"
fi

# Every library linked into what ships has its entry in the notices of the package.
if python3 scripts/windows_notices_check.py packaging/windows/THIRD-PARTY-NOTICES.txt \
     "$build/src/app/vantorix.map" "$build/testing/fake-ipatool/fake-ipatool.map"; then
  pass "third-party notices name every linked library"
else
  fail "third-party notices lack a linked library"
fi

# The unit suites, and the window's Qt Test suites with Qt's Windows platform plugin on the
# virtual display. Wine's GDI measures text lines taller than it draws them; like the window
# check below, the suites lay out with Qt's own FreeType engine.
unit=$(prefix unit vantorix)
# OpenSSL configuration files where a library would look for one: the folder the SDK's first
# edition compiled in (\tmp\winprobe\prefix\ssl on the current drive, which any user of a
# Windows machine can create), the second edition's, and one that OPENSSL_CONF names (set below).
# Each would end every TLS session with the phone (ciphers it does not offer). The program must
# neither open them nor feel them; the suites' own test programs start OpenSSL as it comes and
# would, so they run without.
planted="openssl_conf = planted
[planted]
ssl_conf = planted_ssl
[planted_ssl]
system_default = planted_tls
[planted_tls]
CipherString = aNULL
Ciphersuites = TLS_AES_128_CCM_8_SHA256"
plant() {  # plant C-DRIVE-FOLDER | plant --remove C-DRIVE-FOLDER
  local remove="" folder
  [ "$1" = --remove ] && { remove=1; shift; }
  for folder in "$1/tmp/winprobe/prefix/ssl" "$1/Program Files/Common Files/SSL" "$1/planted"; do
    if [ -n "$remove" ]; then
      rm -f "$folder/openssl.cnf"
    else
      mkdir -p "$folder"
      printf '%s\n' "$planted" > "$folder/openssl.cnf"
    fi
  done
}
plant --remove "$unit/drive_c"
session "$unit"
WINEPREFIX="$unit" "$wine" reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /t REG_SZ /d windows:fontengine=freetype /f \
  </dev/null >/dev/null 2>&1
# A suite that fails is run once more before the stage counts it failed: under Wine, with two
# suites sharing one Wine server, a rare start or session failure of the simulated phone has been
# seen once per several runs without a cause found. Both runs are in the log.
if (cd "$build" && WINEPREFIX="$unit" USER=vantorix ctest -j "$(nproc)" --timeout 600 --repeat until-pass:2 --output-on-failure); then
  pass "Windows unit and window suites"
else
  fail "Windows unit and window suites"
fi
end_session "$unit"

# The program, as a user with a Cyrillic name.
user="Мария"
export WINEPREFIX; WINEPREFIX=$(prefix cyrillic "$user")
export USER="$user"
home="$WINEPREFIX/drive_c/users/$user"
program="$build/src/app/vantorix.exe"
checks="$build/wine/checks"
rm -rf "$checks" "$home/AppData/Roaming/Vantorix" "$home/Загрузки Марии"
mkdir -p "$checks"
session "$WINEPREFIX"
trap 'end_session "$WINEPREFIX"' EXIT

# expect NAME EXPECTED-STATUS EXPECTED-OUTPUT -- COMMAND...: the output must match byte for byte.
expect() {
  local name=$1 status=$2 want=$3 code=0 got
  shift 4
  "$@" > "$checks/output" 2>/dev/null || code=$?
  got=$(cat "$checks/output"; echo x)
  got=${got%x}
  if [ "$got" = "$want" ] && [ "$code" = "$status" ]; then
    pass "$name"
  else
    fail "$name: status $code, output $(printf '%q' "$got")"
  fi
}

expect "self-test record" 0 '{"helperHashEmbedded":true,"iphoneTested":false,"networkTested":false,"version":"'"$release"'","windows":true}
' -- "$wine" "$program" --self-test

expect "no daemon on 127.0.0.1:27015" 1 '{"success":false,"error":"Не найден Apple Mobile Device Service. Установите iTunes с сайта Apple и перезапустите компьютер."}
' -- "$wine" "$program" --device-json devices

# The planted OpenSSL configurations (see above): the device commands below run with them and
# with the current drive C:.
plant "$WINEPREFIX/drive_c"
export OPENSSL_CONF='C:\planted\openssl.cnf'
cd "$WINEPREFIX/drive_c"

phone=00008110-000A1B2C3D4E5F60
cat > "$checks/phones.json" <<JSON
{"phones": [{"serial": "$phone", "connections": ["USB"],
  "values": {"DeviceName": "iPhone Марии", "ProductType": "iPhone14,5", "ProductVersion": "17.5.1",
             "BuildVersion": "21F90", "SerialNumber": "F4GZK1ABCD12", "ModelNumber": "MLPF3", "RegionInfo": "RU/A"},
  "domains": {"com.apple.mobile.battery": {"BatteryCurrentCapacity": 76, "BatteryIsCharging": false}},
  "apps": [{"CFBundleIdentifier": "ru.example.notes", "CFBundleDisplayName": "Заметки & <списки>",
            "CFBundleName": "Заметки", "CFBundleShortVersionString": "2.4.1", "CFBundleVersion": "241",
            "iTunesMetadata": {"\$plist": {"itemId": 123456789, "softwareVersionExternalIdentifier": 987654321}}}]}]}
JSON
"$wine" "$build/testing/phonesim/phonesim.exe" --config "$checks/phones.json" --listen tcp:127.0.0.1:27015 \
  > "$checks/phonesim.out" 2> "$checks/phonesim.err" &
for _ in $(seq 300); do
  [ -s "$checks/phonesim.out" ] && break
  sleep 0.1
done
if ! grep -q '^127.0.0.1:27015' "$checks/phonesim.out"; then
  fail "phone simulator on 127.0.0.1:27015 (is the port taken?): $(cat "$checks/phonesim.err")"
else
  expect "devices" 0 "{\"phones\":[{\"id\":\"$phone\",\"name\":\"iPhone Марии\",\"ios\":\"17.5.1\"}],\"success\":true}
" -- "$wine" "$program" --device-json devices

  notes='{"id":"ru.example.notes","name":"Заметки \u0026 \u003cсписки\u003e","version":"2.4.1","storeID":"123456789","storeVersionID":"987654321"}'
  expect "apps" 0 "{\"apps\":[$notes],\"success\":true}
" -- "$wine" "$program" --device-json apps "$phone"

  info=$("$wine" "$program" --device-json info "$phone" 2>/dev/null || true)
  if [[ "$info" == '{"details":[{"label":"Имя устройства","value":"iPhone Марии"},'*'{"label":"Заряд аккумулятора, %","value":"76"}'*'],"success":true}' ]]; then
    pass "info"
  else
    fail "info: $info"
  fi

  # An IPA in a Cyrillic folder of the Cyrillic user, named on the command line in Windows form.
  mkdir -p "$checks/ipa/Payload/Diary.app" "$home/Загрузки Марии"
  cat > "$checks/ipa/Payload/Diary.app/Info.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>ru.example.diary</string>
<key>CFBundleDisplayName</key><string>Дневник</string><key>CFBundleShortVersionString</key><string>1.2</string>
<key>CFBundleVersion</key><string>12</string></dict></plist>
PLIST
  (cd "$checks/ipa" && zip -qr "$home/Загрузки Марии/Дневник.ipa" Payload)
  expect "install from a Cyrillic folder" 0 '{"success":true}
' -- "$wine" "$program" --device-json install "$phone" "C:\\users\\$user\\Загрузки Марии\\Дневник.ipa"
  expect "the installed application is listed" 0 "{\"apps\":[{\"id\":\"ru.example.diary\",\"name\":\"Дневник\",\"version\":\"1.2\",\"storeID\":\"\",\"storeVersionID\":\"\"},$notes],\"success\":true}
" -- "$wine" "$program" --device-json apps "$phone"

  # No planted configuration is even looked up during a TLS session. Wine's server resolves the
  # names a program opens, so the traced run gets a server of its own: the prefix of the suites,
  # whose session has ended, reaching the same simulator.
  plant "$unit/drive_c"
  if (cd "$unit/drive_c" && WINEPREFIX="$unit" USER=vantorix strace -f -qq -e trace=%file -o "$checks/strace" \
        "$wine" "$program" --device-json apps "$phone" > "$checks/output" 2>/dev/null) &&
     grep -q '"success":true' "$checks/output" && grep -q "dosdevices/c:" "$checks/strace"; then
    if grep -i "openssl.cnf" "$checks/strace" >&2; then
      fail "an OpenSSL configuration was looked up"
    else
      pass "no OpenSSL configuration looked up during a TLS session"
    fi
  else
    fail "apps under strace: $(head -c 300 "$checks/output")"
  fi
  plant --remove "$unit/drive_c"

  # Command modes typed in cmd.exe: a window program gets no console and no standard handles
  # there; the launcher starts it that way from a console of its own and prints that console's text.
  launcher="$build/testing/console-launcher/console-launcher.exe"
  expect "self-test typed in a console prints there" 0 '{"helperHashEmbedded":true,"iphoneTested":false,"networkTested":false,"version":"'"$release"'","windows":true}
' -- "$wine" "$launcher" "$program" --self-test
  expect "devices typed in a console prints there, Cyrillic intact" 0 "{\"phones\":[{\"id\":\"$phone\",\"name\":\"iPhone Марии\",\"ios\":\"17.5.1\"}],\"success\":true}
" -- "$wine" "$launcher" "$program" --device-json devices

  # The window: its start scan runs the device command process (hidden) and remembers the
  # phone in the history of the data folder under this user's AppData.
  if [ -f "$root/src/window/CMakeLists.txt" ]; then
    data="$home/AppData/Roaming/Vantorix"
    # Wine's GDI reports text lines far taller than they are drawn, which stretches every row of
    # the window and squeezes the list; Qt's own FreeType engine measures the same fonts as
    # drawn. QT_ variables set on the Unix side do not reach the program, so the setting goes
    # into the user's environment in the registry.
    "$wine" reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /t REG_SZ /d windows:fontengine=freetype /f \
      </dev/null >/dev/null 2>&1
    "$wine" "$program" </dev/null >"$checks/window.out" 2>&1 &
    disown  # ended with the Wine session
    for _ in $(seq 600); do
      grep -qs "$phone" "$data/devices.json" && break
      sleep 0.1
    done
    if grep -qs "$phone" "$data/devices.json"; then
      pass "window: the start scan remembers the phone in AppData of $user"
    else
      fail "window: no history in $data"
    fi
    title="Вантрикс — Windows (пробный выпуск)"
    geometry=$(xwininfo -root -tree | grep -F "\"$title\"" | head -1 | awk '{print $(NF-1)}' | cut -d+ -f1)
    position=$(xwininfo -root -tree | grep -F "\"$title\"" | head -1 | awk '{print $NF}')
    if [ -n "$geometry" ]; then
      sleep 3  # the application list loads after the scan
      import -window root -crop "$geometry$position" +repage "$build/wine/window.png"
      pass "window \"$title\" opened ($build/wine/window.png)"
    else
      fail "window: no window titled \"$title\""
    fi
  fi
fi

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
