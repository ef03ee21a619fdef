#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools libqt5svg5-dev qttranslations5-l10n
  libsqlite3-dev libcurl4-openssl-dev libusb-1.0-0-dev libjsoncpp-dev libspdlog-dev libfmt-dev libkissfft-dev
  libudev-dev libpulse-dev libx11-dev libxi-dev libxrandr-dev libxkbcommon-x11-dev libsystemd-dev qtbase5-private-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  p7zip-full openssl python3 python3-dbusmock dbus xvfb x11-xkb-utils xdotool weston qtwayland5 pulseaudio pulseaudio-utils
  x11-utils x11-xserver-utils openbox xserver-xorg-core xserver-xorg-video-dummy
  fonts-noto-cjk fonts-dejavu-core librsvg2-bin
  pci.ids xdg-utils desktop-file-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
