#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Olvar Planner needs.
# Idempotent and quiet when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache lld pkg-config clang-format clang-tools libxcb1-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  qt6-websockets-dev qt6-httpserver-dev qt6-multimedia-dev qt6-webengine-dev
  qt6-svg-dev qt6-image-formats-plugins qt6-wayland libheif-dev
  libqt6sql6-psql
  qcoro-qt6-dev qtkeychain-qt6-dev
  libicu-dev libpq-dev libbenchmark-dev libboost1.81-dev libssl-dev libpugixml-dev libsimdjson-dev
  postgresql-15 postgresql-contrib
  libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  pulseaudio pulseaudio-utils
  fonts-dejavu-core fonts-inter fonts-noto-color-emoji fonts-wqy-microhei xvfb xdotool xclip x11-apps netpbm
  gstreamer1.0-tools
  dbus adwaita-icon-theme xdg-utils
  at-spi2-core python3-pyatspi
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: these Debian packages are missing: ${missing[*]}" >&2
    echo "install-deps: there is no sudo here; as root, run:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    echo "install-deps: then run this script again." >&2
    exit 1
  fi
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
