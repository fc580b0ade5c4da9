#!/usr/bin/env bash
# Times the peer, Calf Vintage Delay (LV2, through lv2bench: best of six over 4.8 M frames
# in 512-frame blocks, three before and three after ours), and our benchmark (best of three
# whole passes) back to back, and prints our figures as ratios to the peer's. Installs
# nothing: scripts/setup.sh brings calf-plugins and lilv-utils. This machine's speed drifts by
# up to 2x over minutes: run it more than once.
# Usage: bench/run-peer.sh [path to velmora_bench] [extra benchmark options...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/bench/velmora_bench}"
shift || true

peer=http://calf.sourceforge.net/plugins/VintageDelay
frames=4800000

best=""
time_peer() {
  for _ in 1 2 3; do
    seconds=$(lv2bench -b 512 -n "$frames" "$peer" | awk 'NF { print $1; exit }')
    best=$(awk -v a="$seconds" -v b="${best:-$seconds}" 'BEGIN { print (a < b ? a : b) }')
  done
}

# Best of three on our side too, so that both sides are measured alike: three whole passes,
# since a busy spell of a few seconds would spoil three repetitions back to back alike. The
# peer before and after ours, so that a slow minute on either side does not favour ours.
time_peer
table=$("$bench" --benchmark_min_time=0.5 --passes=3 "$@" 2>/dev/null | sed -n '/^ns per stereo frame/,$p')
time_peer
peer_ns=$(awk -v s="$best" -v n="$frames" 'BEGIN { printf "%.2f", s / n * 1e9 }')
echo "$table"
echo
echo "peer (Calf Vintage Delay): $peer_ns ns per stereo frame"
echo "$table" | awk -v peer="$peer_ns" '
  /^ns per stereo frame/ { match($0, /floor of [0-9.]+/); floor = substr($0, RSTART + 9, RLENGTH - 9); next }
  NF == 0 || $1 == "fast" { next }
  {
    name = substr($0, 1, 22); sub(/ +$/, "", name)
    rest = substr($0, 23); gsub(/[()x]/, " ", rest); k = split(rest, f, " +")
    n = 0; for (i = 1; i <= k; ++i) if (f[i] != "") v[++n] = f[i]
    rows[++count] = sprintf("%-22s fast %7.2f ns = %5.2fx peer   frame %7.2f = %5.2fx   speed-up %s",
                            name, v[1], v[1] / peer, v[3], v[3] / peer, v[5])
  }
  END {
    printf "floor (bare two-line delay): %.2f ns = %.2fx peer\n", floor, floor / peer
    for (i = 1; i <= count; ++i) print rows[i]
    print "goals: defaults <= 0.40x peer, every factory program <= 1.00x, every stage on <= 1.50x (fast column)"
  }'
