#!/usr/bin/env bash
# Installs every build and test dependency on a Debian machine. Safe to run again:
# when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential binutils cmake ninja-build pkg-config
  qtbase5-dev qtbase5-dev-tools
  # Qt's own Russian texts, built into the program.
  qttranslations5-l10n
  libssl-dev libasio-dev libzip-dev libpugixml-dev libre2-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 zip
  # The window on a virtual display: the screenshot of scripts/run.sh and the check of the
  # accessibility tree through AT-SPI.
  xvfb xauth x11-utils imagemagick dbus at-spi2-core python3-pyatspi
  # Independent clients of the phone protocols: test peers of the simulator only.
  libimobiledevice-utils ideviceinstaller
)

# The fuzz build needs a clang whose concepts support covers std::expected.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang-19 libclang-rt-19-dev lld-19)
fi

# The Windows syntax check compiles every source with mingw-w64.
if [ "${1:-}" = "--windows-check" ]; then
  packages+=(g++-mingw-w64-x86-64-posix)
fi

# The Windows build and its run under Wine: mingw-w64, Wine, a headless display; a lister of
# the executable's resources (icoutils' wrestool) and strace, which shows the files a program
# under Wine looks for.
if [ "${1:-}" = "--windows" ]; then
  packages+=(g++-mingw-w64-x86-64-posix wine64 xvfb xauth x11-utils imagemagick icoutils strace unzip)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
