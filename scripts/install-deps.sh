#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the peer checks need.
# The one list of packages in the project: other scripts call this one.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang-14 libclang-rt-14-dev
  juce-modules-source
  libdlib-dev liblua5.1-0-dev libtinyxml-dev libminizip-dev zlib1g-dev
  libvorbisidec-dev libogg-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
  libcurl4-openssl-dev
  libavahi-client-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core
  desktop-file-utils xdg-utils shared-mime-info x11-utils x11-apps netpbm xclip xdotool
  sox vorbis-tools zip unzip python3 openmpt123
  lilv-utils lv2-dev sordi
  jalv jackd2 jack-capture
  musescore-general-soundfont-small
  locales-all
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
