#!/usr/bin/env bash
# The whole test suite: installs what is needed, builds and runs every test, then
# builds the tests again with AddressSanitizer and UndefinedBehaviorSanitizer and runs them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh

echo "== release build and tests"
bash scripts/build.sh build all -DCMAKE_BUILD_TYPE=Release
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure -j2

echo "== address and undefined-behaviour sanitizers"
bash scripts/build.sh build-asan velmora_all_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_SANITIZE=address,undefined -DVELMORA_BENCH=OFF -DVELMORA_TOOLS=OFF
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build-asan --output-on-failure -j2

echo "== fuzzing the saved-state loader (libFuzzer, bounded)"
CC=clang CXX=clang++ bash scripts/build.sh build-fuzz velmora_state_fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_FUZZ=ON -DVELMORA_SANITIZE=address,undefined -DVELMORA_BENCH=OFF -DVELMORA_TOOLS=OFF
ctest --test-dir build-fuzz --output-on-failure --verbose
