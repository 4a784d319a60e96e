#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Norvane need, when missing.
set -euo pipefail

packages=(
    cmake ninja-build ccache pkg-config g++ lld juce-modules-source patch
    libboost-filesystem-dev libboost-system-dev libboost-serialization-dev libboost-dev
    libpoco-dev libusb-1.0-0-dev librapidxml-dev libsqlite3-dev libasound2-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libxtst-dev
    libfreetype-dev libfontconfig1-dev libgl-dev libpng-dev libjpeg-dev zlib1g-dev
    libflac-dev libvorbis-dev libogg-dev
    libgtest-dev libgmock-dev libbenchmark-dev libspdlog-dev nlohmann-json3-dev
    xvfb xauth xdotool openbox xdg-utils curl fonts-dejavu-core cmark groff python3-fonttools zip unzip
    libglu1-mesa-dev libgl1-mesa-dri
    # unshare and mount: the font scan tests bind folders in a mount namespace of their own.
    util-linux mount
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
