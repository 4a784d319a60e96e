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
    libglu1-mesa-dev libgl1-mesa-dri locales
    # unshare and mount: the font scan tests bind folders in a mount namespace of their own.
    util-linux mount
)

# The JSON tests read numbers under locales whose decimal mark is a comma, as a user's may be.
comma_locales=(de_DE fr_FR)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

for name in "${comma_locales[@]}"; do
    if ! locale -a | grep -qx "$name.utf8"; then
        echo "Generating the locale $name.UTF-8"
        "${sudo_cmd[@]}" localedef -i "$name" -f UTF-8 "$name.UTF-8"
    fi
done
