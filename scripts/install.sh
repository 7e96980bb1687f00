#!/usr/bin/env bash
# Installs the program: as root into the system prefix (/usr/local), else into the user's (~/.local), or
# into the one given with --prefix. Builds the release configuration first (as run.sh does), unless
# $RAVELOX_INSTALL_BUILD names a build tree that already holds app/ravelox. Then registers the desktop entry
# and the MIME types, and makes the program the handler of the ravelox:// and wembric:// URLs. The plug-in's
# bundles go to lib/vst3 and lib/lv2 of the prefix and, when not root, also to the user's own plug-in
# folders (~/.vst3 and ~/.lv2), where hosts look first; each bundle carries the announcement library beside
# its plug-in library, so a bundle copied there alone still shares.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

prefix=""
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix=${2:?--prefix needs a folder}; shift 2 ;;
    --prefix=*) prefix=${1#--prefix=}; shift ;;
    -h|--help) echo "usage: $0 [--prefix P]"; exit 0 ;;
    *) echo "$0: unknown argument $1 (usage: $0 [--prefix P])" >&2; exit 2 ;;
  esac
done
if [ -z "$prefix" ]; then
  if [ "$(id -u)" -eq 0 ]; then prefix=/usr/local; else prefix="$HOME/.local"; fi
fi

build=${RAVELOX_INSTALL_BUILD:-}
if [ -z "$build" ] || [ ! -x "$build/app/ravelox" ]; then
  ./scripts/install-deps.sh
  build=${RAVELOX_RELEASE_BUILD:-build/release}
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVELOX_TESTS=OFF
  cmake --build "$build" -j "${RAVELOX_JOBS:-$(nproc)}" --target ravelox ravelox_vst3 ravelox_lv2
elif [ ! -d "$build/plugin/bundles/vst3/ravelox.vst3" ] || [ ! -d "$build/plugin/bundles/lv2/ravelox.lv2" ]; then
  # A tree built for the program alone: its bundles first.
  cmake --build "$build" -j "${RAVELOX_JOBS:-$(nproc)}" --target ravelox_vst3 ravelox_lv2
fi
cmake --install "$build" --prefix "$prefix"
if [ "$(id -u)" -ne 0 ]; then
  for format in vst3 lv2; do
    mkdir -p "$HOME/.$format"
    rm -rf "$HOME/.$format/ravelox.$format"
    cp -a "$prefix/lib/$format/ravelox.$format" "$HOME/.$format/"
  done
fi

share="$prefix/share"
update-desktop-database "$share/applications"
update-mime-database "$share/mime"
# xdg-mime looks the entry up in the data folders: a prefix outside them is added for this call.
case ":${XDG_DATA_DIRS:-/usr/local/share:/usr/share}:${XDG_DATA_HOME:-$HOME/.local/share}:" in
  *":$share:"*) ;;
  *) export XDG_DATA_DIRS="$share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" ;;
esac
for scheme in x-scheme-handler/ravelox x-scheme-handler/wembric; do
  xdg-mime default ravelox.desktop "$scheme"
done
echo "Installed $prefix/bin/ravelox; it opens ravelox:// and wembric:// links and .ravelox and .wembric files."
echo "The plug-in: $prefix/lib/vst3/ravelox.vst3 and $prefix/lib/lv2/ravelox.lv2$([ "$(id -u)" -ne 0 ] && echo ", also in ~/.vst3 and ~/.lv2")."
