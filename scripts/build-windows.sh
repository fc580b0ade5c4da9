#!/usr/bin/env bash
# Cross-compiles the two Windows deliverables with MinGW-w64 and the Windows test hosts:
#   build-win64: "Tavrox Velmora Delay.dll"       (VST3, x86-64)
#   build-win32: "Tavrox Velmora Delay 32bit.dll" (VST2, x86)
# copies the deliverables into out/windows and makes the installer
# out/"Tavrox Velmora Delay Setup.exe" with them. Debian's JUCE has no image codecs of its
# own, so static libpng and libjpeg are first cross-built from Debian's source packages.
# Usage: build-windows.sh   (setup-windows.sh must have run; JOBS=N caps the parallel jobs)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
libs="$root/build-winlibs"
jobs="-j${JOBS:-$(nproc)}"

# Static zlib, libpng and libjpeg for one architecture, installed under build-winlibs/ARCH.
build_codecs() {
  local arch="$1" triple="$1-w64-mingw32" prefix="$libs/$1"
  [ -f "$prefix/.complete" ] && return
  local toolchain="$root/cmake/toolchains/mingw-w64-$arch.cmake"
  local common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain"
                -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
  cmake -Wno-dev -S "$(ls -d "$libs"/src/libpng1.6-*/ | head -1)" -B "$libs/build-png-$arch" "${common[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
    -DZLIB_LIBRARY="/usr/$triple/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$triple/include" >/dev/null
  cmake --build "$libs/build-png-$arch" --target install -- "$jobs" >/dev/null
  local jpeg_src; jpeg_src="$(ls -d "$libs"/src/libjpeg-turbo-*/ | head -1)"
  cmake -Wno-dev -S "$jpeg_src" -B "$libs/build-jpeg-$arch" "${common[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF >/dev/null
  cmake --build "$libs/build-jpeg-$arch" --target install -- "$jobs" >/dev/null
  # JUCE's loader reads libjpeg's internals, as Debian's libjpeg-dev allows, and includes
  # jpeglib.h inside a namespace after windows.h: "boolean" (unsigned char either way)
  # must be declared in that namespace too, so jconfig.h's rpcndr.h guard goes.
  cp "$jpeg_src/jpegint.h" "$prefix/include/"
  sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1|' "$prefix/include/jconfig.h"
  touch "$prefix/.complete"
}

for arch in x86_64 i686; do
  echo "== codecs for $arch"
  build_codecs "$arch"
done

# One tree per deliverable: the shared code (JUCE and our sources) is compiled for each.
build_tree() {
  local dir="$1" arch="$2"
  cmake -S "$root" -B "$dir" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-$arch.cmake" \
    -DVELMORA_WINDOWS_CODECS="$libs/$arch" \
    -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF -DVELMORA_TOOLS=OFF >/dev/null
  cmake --build "$dir" -- "$jobs"
}

echo "== 64-bit Windows: VST3"
build_tree build-win64 x86_64
echo "== 32-bit Windows: VST2"
build_tree build-win32 i686

mkdir -p out/windows
cp "build-win64/modules/Tavrox Velmora Delay.dll" "build-win32/modules/Tavrox Velmora Delay 32bit.dll" out/windows/
# VST3 hosts on Windows look for .vst3 files: the same module under the name they scan for.
cp "build-win64/modules/Tavrox Velmora Delay.dll" "out/windows/Tavrox Velmora Delay.vst3"
echo "Windows deliverables: out/windows/Tavrox Velmora Delay.dll (also as .vst3), out/windows/Tavrox Velmora Delay 32bit.dll"

echo "== Windows installer"
bash scripts/make-windows-installer.sh "out/windows/Tavrox Velmora Delay.dll" "out/windows/Tavrox Velmora Delay 32bit.dll" out
