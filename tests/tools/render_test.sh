#!/usr/bin/env bash
# velmora-render end to end: the demo signal through a program, and every refusal.
set -u
render="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
checks=0

expect() {   # expect CODE DESCRIPTION -- COMMAND...
  local code="$1" what="$2"; shift 3
  checks=$((checks + 1))
  "$@" >"$work/stdout" 2>"$work/stderr"
  local got=$?
  if [ "$got" -ne "$code" ]; then
    echo "FAIL: $what: exit $got, expected $code"; cat "$work/stderr"; failures=$((failures + 1))
  elif [ "$code" -ne 0 ] && [ "$(wc -l <"$work/stderr")" -ne 1 ]; then
    echo "FAIL: $what: the error is not one line"; cat "$work/stderr"; failures=$((failures + 1))
  fi
}

expect 0 "demo input" -- "$render" --demo-input "$work/demo.wav"
expect 0 "render a program by name with a tail" -- "$render" --in "$work/demo.wav" --out "$work/out.wav" --program "Dub Reggae 1" --tail 2
expect 0 "render by index with overrides, no play-head" -- "$render" --in "$work/demo.wav" --out "$work/out2.wav" --program 7 --set mix=1 --set feedback=0.5 --no-playhead --block 37
expect 0 "render at another tempo" -- "$render" --in "$work/demo.wav" --out "$work/out3.wav" --tempo 90 --time-signature 3/4 --bits 16

# Without a host position the synchronised delays take 120 bpm in 4/4, as that tempo given.
expect 0 "render without a play-head" -- "$render" --in "$work/demo.wav" --out "$work/no-playhead.wav" --program 7 --no-playhead
expect 0 "render at 120 bpm in 4/4" -- "$render" --in "$work/demo.wav" --out "$work/at120.wav" --program 7 --tempo 120 --time-signature 4/4
checks=$((checks + 1))
cmp -s "$work/no-playhead.wav" "$work/at120.wav" || { echo "FAIL: without a play-head the render is not the one at 120 bpm"; failures=$((failures + 1)); }

checks=$((checks + 1))
[ "$(stat -c %s "$work/out.wav")" -gt "$(stat -c %s "$work/demo.wav")" ] || { echo "FAIL: the tail did not lengthen the output"; failures=$((failures + 1)); }

before="$(md5sum <"$work/demo.wav")"
expect 1 "refuses to overwrite its input" -- "$render" --in "$work/demo.wav" --out "$work/demo.wav"
ln -s "$work/demo.wav" "$work/link.wav"
expect 1 "refuses to overwrite its input through a link" -- "$render" --in "$work/demo.wav" --out "$work/link.wav"
checks=$((checks + 1))
[ "$before" = "$(md5sum <"$work/demo.wav")" ] || { echo "FAIL: the input changed"; failures=$((failures + 1)); }

echo "not audio" >"$work/text.wav"
expect 1 "missing input" -- "$render" --in "$work/none.wav" --out "$work/x.wav"
expect 1 "unreadable input" -- "$render" --in "$work/text.wav" --out "$work/x.wav"
expect 1 "unknown program" -- "$render" --in "$work/demo.wav" --out "$work/x.wav" --program "No Such"
expect 1 "program index out of range" -- "$render" --in "$work/demo.wav" --out "$work/x.wav" --program 15
expect 1 "unknown parameter" -- "$render" --in "$work/demo.wav" --out "$work/x.wav" --set nope=0.5
expect 2 "value out of range" -- "$render" --in "$work/demo.wav" --out "$work/x.wav" --set mix=1.5
expect 2 "bad tempo" -- "$render" --in "$work/demo.wav" --out "$work/x.wav" --tempo 0
expect 2 "bad block" -- "$render" --in "$work/demo.wav" --out "$work/x.wav" --block 0
expect 2 "unknown argument" -- "$render" --frobnicate
expect 2 "no output" -- "$render" --in "$work/demo.wav"

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
