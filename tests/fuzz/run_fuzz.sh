#!/usr/bin/env bash
# Runs a fuzz target for a bounded time on a copy of its seed corpus.
# Usage: run_fuzz.sh TARGET SEEDS_DIR SECONDS
# The mutation seed is fixed so that a test run is repeatable; FUZZ_SEED=0 explores
# with a random one (for long runs by hand).
set -u
target="$1"; seeds="$2"; seconds="$3"
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp "$seeds"/* "$corpus/"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1 \
  "$target" -seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 "$corpus" >"$corpus.log" 2>&1
status=$?
grep -E "^(Done|stat::number_of_executed_units|stat::peak_rss_mb)|ERROR|SUMMARY" "$corpus.log"
[ "$status" -eq 0 ] || tail -40 "$corpus.log"
rm -f "$corpus.log"
exit "$status"
