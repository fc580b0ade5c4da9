#!/usr/bin/env bash
# The engine (delay/dsp) and its JUCE-free tests cross-built for 64-bit ARM with Debian's
# g++-aarch64-linux-gnu, in a tree of their own that is built again only where it changed, and
# run under qemu-user (ctest calls each test as qemu-aarch64 -L /usr/aarch64-linux-gnu; no
# binfmt handler): the NEON frames must give the golden hashes that x86 gives.
# Usage: test-aarch64.sh [build dir, build-aarch64 by default]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build-aarch64}"
bash "$root/scripts/build.sh" "$dir" velmora_engine_tests -DCMAKE_BUILD_TYPE=Release -DVELMORA_ENGINE_ONLY=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/aarch64-linux-gnu.cmake"
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
