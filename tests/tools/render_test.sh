#!/usr/bin/env bash
# velmora-render end to end: the demo signal through a program, values in units, the
# reported tail, several inputs, and every refusal.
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

check() {   # check DESCRIPTION -- COMMAND...: a condition that must hold
  local what="$1"; shift 2
  checks=$((checks + 1))
  "$@" || { echo "FAIL: $what"; failures=$((failures + 1)); }
}
frames() { sed -n 's/^wrote .*: \([0-9]*\) frames.*/\1/p' "$work/stdout" | tail -1; }

# Values in their units reach the processor as the normalised values they stand for.
expect 0 "render with values in units" -- "$render" --in "$work/demo.wav" --out "$work/units.wav" --set "feedback=40 %" --set mode=Stereo --tail 1
expect 0 "render with the same normalised values" -- "$render" --in "$work/demo.wav" --out "$work/plain.wav" --set feedback=0.36363637 --set "mode=#1" --tail 1
check "values in units render as their normalised values" -- cmp -s "$work/units.wav" "$work/plain.wav"
check "a render prints nothing on stderr off a terminal" -- test ! -s "$work/stderr"

expect 0 "verbose render" -- "$render" --in "$work/demo.wav" --out "$work/x.wav" --set "lp_freq=2.5 kHz" --set time_a=3 --tail 0 --verbose
check "--verbose says what each --set became" -- grep -q '^--set lp_freq=2.5 kHz: Lowpass freq. 2.5 kHz (normalised 0.5' "$work/stdout"
check "--verbose reads a bare time as a count" -- grep -q '^--set time_a=3: Delay A 3 (normalised 0.1333333)' "$work/stdout"

# The default tail is the one the plug-in reports for the settings; the input's part is the
# same as without a tail.
expect 0 "render without a tail" -- "$render" --in "$work/demo.wav" --out "$work/tail0.wav" --program 7 --tail 0
without="$(frames)"
expect 0 "render with the reported tail" -- "$render" --in "$work/demo.wav" --out "$work/tail.wav" --program 7 --verbose
with="$(frames)"
reported="$(sed -n 's/.*: a tail of .* s (\([0-9]*\) frames), as the plug-in reports$/\1/p' "$work/stdout")"
check "--tail 0 renders the input's length" -- test "$without" = 144000
check "the default tail is the reported one" -- test -n "$reported" -a "$reported" -gt 0 -a "$with" = "$((without + reported))"
header=$(( $(stat -c %s "$work/tail0.wav") - without * 8 ))
check "the tail only adds to the end" -- cmp -s -i "$header" -n "$((without * 8))" "$work/tail0.wav" "$work/tail.wav"
expect 0 "the defaults' tail at 120 bpm" -- "$render" --in "$work/demo.wav" --out "$work/x.wav" --tempo 120 --verbose
check "the defaults' tail: the longest delay's seven passes" -- grep -q 'a tail of 3.500 s (168000 frames)' "$work/stdout"
expect 0 "the defaults' tail at 60 bpm" -- "$render" --in "$work/demo.wav" --out "$work/x.wav" --tempo 60 --verbose
check "the reported tail follows the tempo" -- grep -q 'a tail of 7.000 s (336000 frames)' "$work/stdout"
"$render" --demo-input "$work/demo8k.wav" --rate 8000 >/dev/null
expect 0 "render with endless echoes" -- "$render" --in "$work/demo8k.wav" --out "$work/endless.wav" --set "feedback=100 %" --verbose
check "an endless tail is cut at a minute" -- test "$(frames)" = "$((24000 + 60 * 8000))"

# Several inputs: each output named after its input, and the same as rendered alone.
cp "$work/demo.wav" "$work/second.wav"
expect 0 "render two inputs" -- "$render" --in "$work/demo.wav" "$work/second.wav" --out-dir "$work/outs" --program 7
check "the first input's output is its render alone" -- cmp -s "$work/outs/demo.wav" "$work/tail.wav"
check "the second input's output is its render alone" -- cmp -s "$work/outs/second.wav" "$work/tail.wav"
if command -v script >/dev/null; then
  script -qec "'$render' --in '$work/demo.wav' '$work/second.wav' --out-dir '$work/outs' --tail 0" /dev/null >"$work/terminal" 2>&1
  check "a terminal shows each input's progress" -- grep -q '100% second.wav' "$work/terminal"
fi

# Nothing is written unless everything can be read.
expect 2 "an unreadable value" -- "$render" --in "$work/demo.wav" --out "$work/none.wav" --set "feedback=40"
expect 2 "a unit with a typo" -- "$render" --in "$work/demo.wav" --out "$work/none.wav" --set "lp_freq=2.5 kz"
expect 2 "a choice with a typo" -- "$render" --in "$work/demo.wav" --out "$work/none.wav" --set mode=Sterio
check "the error names the parameter and its forms" -- grep -q 'Delay mode takes Link A-B, Stereo' "$work/stderr"
expect 1 "one input missing" -- "$render" --in "$work/demo.wav" "$work/none.wav" --out-dir "$work/notmade"
expect 1 "two inputs of one name" -- "$render" --in "$work/demo.wav" "$work/outs/demo.wav" --out-dir "$work/notmade"
expect 1 "an output over an input" -- "$render" --in "$work/second.wav" "$work/demo.wav" --out-dir "$work"
check "no output and no folder after a refusal" -- test ! -e "$work/none.wav" -a ! -e "$work/notmade"
expect 2 "--out with several inputs" -- "$render" --in "$work/demo.wav" "$work/second.wav" --out "$work/none.wav"

expect 0 "list the parameters" -- "$render" --list-parameters
check "every parameter is listed with its range" -- test "$(grep -c ' to \|#0 ' "$work/stdout")" = 16

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
