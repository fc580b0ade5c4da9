#!/usr/bin/env bash
# Makes the Windows installer "Tavrox Velmora Delay Setup.exe" with NSIS (makensis), a
# 64-bit installer holding the 64-bit VST3 and the 32-bit VST2.
# Usage: make-windows-installer.sh VST3_DLL VST2_DLL OUTDIR
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
mkdir -p "$3"
cmake -DVST3_MODULE="$(absolute "$1")" -DVST2_MODULE="$(absolute "$2")" -DOUTPUT_DIR="$(cd "$3" && pwd)" \
  -P "$root/packaging/windows/installer/MakeInstaller.cmake"
