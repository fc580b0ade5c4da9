#!/usr/bin/env bash
# Runs the Windows deliverables' tests (tests/windows) under Wine and a virtual display.
# Usage: test-windows.sh   (after build-windows.sh)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cmake -S tests/windows -B build-wintests -DWIN64_TREE="$root/build-win64" -DWIN32_TREE="$root/build-win32" >/dev/null
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build-wintests --output-on-failure -j2
