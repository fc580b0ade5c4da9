#!/usr/bin/env bash
# Configures and builds one build tree. Usage: build.sh DIR TARGET [cmake options...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; target="$2"; shift 2
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" --target "$target" -- -j"$(nproc)"
