#!/usr/bin/env bash
# The LV2 bundle as Linux hosts read it: its Turtle files parse with lilv and describe
# the plug-in, its ports, its X11 editor, its 15 programs as presets, its 16 parameters
# and its author. Usage: lv2_bundle_test.sh BUNDLE URI
set -u
bundle="$(cd "$1" && pwd)" uri="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../checks.sh"
count() { grep -c -- "$1" "$2"; }

# Only the build's bundle: an installed copy must not answer for it.
export LV2_PATH="$(dirname "$bundle")"
export HOME="$work"

lv2ls >"$work/ls" 2>"$work/ls.err"
check "lv2ls finds exactly the plug-in's URI" -- test "$(cat "$work/ls")" = "$uri"
lv2info "$uri" >"$work/info" 2>"$work/info.err"
check "lv2info reads the bundle without complaint" -- test ! -s "$work/info.err" -a ! -s "$work/ls.err"
cat "$work/info.err" "$work/ls.err"

check "the name" -- grep -q "^	Name:              Tavrox Velmora Delay$" "$work/info"
check "the author" -- grep -q "^	Author:            Tavrox$" "$work/info"
check "the author's e-mail is an address, not a file" -- grep -q "^	Author Email:      mailto:plugins@tavrox.example$" "$work/info"
check "the author's home page is the web address" -- grep -q "^	Author Homepage:   https://www.tavrox.example/$" "$work/info"
check "no author field resolves into the bundle" -- bash -c "! grep -E '^	Author.*file:' '$work/info'"
check "an X11 editor" -- grep -qE "Class: +http://lv2plug.in/ns/extensions/ui#X11UI$" "$work/info"

# The stereo audio ports: two in, two out.
awk '/^	Port [0-9]+:/ { if (block != "") print block; block = $0; next }
     block != "" { block = block " " $0 } END { print block }' "$work/info" >"$work/ports"
check "two audio inputs" -- test "$(grep -c 'AudioPort.*InputPort\|InputPort.*AudioPort' "$work/ports")" -eq 2
check "two audio outputs" -- test "$(grep -c 'AudioPort.*OutputPort\|OutputPort.*AudioPort' "$work/ports")" -eq 2

# The 15 factory programs as presets, by name.
sed -n '/^	Presets:/,/^	[A-Z]/p' "$work/info" | grep -v '^	[A-Z]' | sed 's/^[[:space:]]*//' | grep -v '^$' | sort >"$work/presets"
check "15 presets" -- test "$(wc -l <"$work/presets")" -eq 15
for name in "Default" "Bright Slap-back" "Dub Reggae 1" "Dub Reggae 2" "Warm Overdrive"; do
  check "preset \"$name\"" -- grep -qx "$name" "$work/presets"
done

# The 16 parameters, published as patch properties with their ranges.
dsp="$bundle/dsp.ttl"
check "16 parameters" -- test "$(count 'a lv2:Parameter' "$dsp")" -eq 16
check "each parameter with a range" -- test "$(count 'lv2:minimum' "$dsp")" -ge 16 -a "$(count 'lv2:maximum' "$dsp")" -ge 16
for label in "Delay gain" "Stereo width" "Dry/wet" "Feedback" "Delay A" "Delay B" "Delay mode" "Units" \
             "Highpass freq." "Lowpass freq." "EQ boost" "EQ freq." "LFO amount" "LFO speed" "Chorus" "Compressor"; do
  check "parameter \"$label\"" -- grep -q "rdfs:label \"$label\"" "$dsp"
done
check "the plug-in's URI, not its name, in the manifest" -- grep -q "^<$uri>" "$bundle/manifest.ttl"
check "the licence" -- grep -q "doap:license <http://spdx.org/licenses/GPL-3.0-or-later>" "$dsp"

finish_checks
