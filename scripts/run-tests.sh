#!/usr/bin/env bash
# The whole test suite: installs what is needed, builds and runs every test, then
# runs them again under AddressSanitizer with UndefinedBehaviorSanitizer, the threaded
# ones under ThreadSanitizer, fuzzes the saved-state loader and typed parameter text for a
# bounded time, runs the engine's tests cross-built for 64-bit ARM under qemu, and checks the
# Windows builds under Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# Each stage's start, with the time since the command began, so slow stages show in the log.
started=$SECONDS
stage() { echo "== $1 ($(date +%T), $(( (SECONDS - started) / 60 )) min in)"; }

bash scripts/setup.sh

stage "release build and tests"
bash scripts/build.sh build all -DCMAKE_BUILD_TYPE=Release
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure -j2

stage "address and undefined-behaviour sanitizers, with the fuzz targets in the same clang tree"
CC=clang CXX=clang++ bash scripts/build.sh build-asan velmora_all_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_SANITIZE=address,undefined -DVELMORA_FUZZ=ON -DVELMORA_BENCH=OFF -DVELMORA_TOOLS=OFF
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build-asan --output-on-failure -j2 -LE fuzz

stage "fuzzing the saved-state loader and typed parameter text (libFuzzer, bounded)"
ctest --test-dir build-asan --output-on-failure --verbose -j2 -L fuzz

stage "thread sanitizer: the audio thread, the message thread and the editor at once"
bash scripts/build.sh build-tsan velmora_robustness_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_SANITIZE=thread -DVELMORA_BENCH=OFF -DVELMORA_TOOLS=OFF
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/robustness/tsan.supp" \
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build-tsan --output-on-failure -L robustness

stage "64-bit ARM: the engine cross-built, its golden hashes under qemu"
bash scripts/test-aarch64.sh

stage "Windows deliverables: cross-built with MinGW-w64, checked under Wine"
bash scripts/setup-windows.sh
bash scripts/build-windows.sh
bash scripts/test-windows.sh
stage "all passed"
