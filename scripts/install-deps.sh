#!/usr/bin/env bash
# Installs everything Ketrin needs to build, run and test, from Debian's packages.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-serialport-dev libgl-dev
  libreoffice-calc-nogui libreoffice-dev libreoffice-dev-common
  libgsf-1-dev zlib1g-dev
  libgtest-dev libbenchmark-dev
  socat zip unzip
  fonts-wqy-microhei fonts-liberation
  libqt6sql6-sqlite libqt6sql6-psql libpq-dev postgresql-15
  qt6-multimedia-dev poppler-utils
  qt6-tools-dev qt6-l10n-tools desktop-file-utils appstream dpkg-dev
  clang libclang-rt-14-dev llvm
  locales ccache
  qt6-httpserver-dev qt6-websockets-dev
  chromium chromium-driver python3-selenium
  libqpid-proton-cpp12-dev python3-qpid-proton rabbitmq-server openssl
  libpam0g-dev libpam-wrapper libnss-wrapper
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  xvfb xdotool
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
