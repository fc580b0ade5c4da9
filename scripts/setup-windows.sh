#!/usr/bin/env bash
# Installs the Debian packages for the Windows deliverables: MinGW-w64 (posix threads), NSIS,
# zlib for MinGW, Wine with its 32-bit half and 32-bit OpenGL for the 32-bit editor,
# and the libpng / libjpeg source packages that build-windows.sh cross-compiles
# (unpacked into build-winlibs/src). Safe to run again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
sources_dir="$root/build-winlibs/src"

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

packages=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
  wine wine64 wine32:i386 libgl1:i386 libgl1-mesa-dri:i386
  xvfb xauth python3 dpkg-dev cmake ninja-build nsis
)

updated=0
apt_update() { ((updated)) || "${sudo_cmd[@]}" apt-get update -q; updated=1; }

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  updated=0; apt_update
fi

# apt-get source needs deb-src entries; mirror the machine's own Debian entries.
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/velmora-deb-src.sources >/dev/null
  else
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/velmora-deb-src.list >/dev/null
  fi
  updated=0; apt_update
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  apt_update
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Debian's JUCE has its bundled image codecs removed: take Debian's own sources.
mkdir -p "$sources_dir"
# A security update's source may not be on the mirror yet: then the release's own.
release="$(. /etc/os-release && echo "$VERSION_CODENAME")"
for src in libpng1.6 libjpeg-turbo; do
  if ! ls -d "$sources_dir/$src"-*/ >/dev/null 2>&1; then
    apt_update
    (cd "$sources_dir" && { apt-get source -q "$src" || apt-get source -q "$src/$release"; })
  fi
done
