#!/usr/bin/env bash
# Audacity (Debian's 3.2) applies the LV2 build to a click, headless, through
# mod-script-pipe; its echoes must fall where velmora-render puts them, at the same levels.
# Usage: audacity_test.sh LV2_BUNDLE VELMORA_RENDER SCRATCH_DIR
# Exit 0 pass, 1 fail, 77 when Audacity is not installed.
set -u
bundle="$(cd "$1" && pwd)" render="$2" scratch="$3"
command -v audacity >/dev/null || { echo "skip: Audacity is not installed"; exit 77; }
source "$(dirname "$0")/../checks.sh"

work="$scratch/audacity_test"
rm -rf "$work"
# The bundle sits in a folder not named lv2, and Audacity runs in an empty folder: Audacity
# appends a relative "lv2" to LV2_PATH, and lilv 0.24 crashes on any bundle found that way.
mkdir -p "$work/plugins" "$work/run" "$work/home/.config/audacity" "$work/tmp"
cp -r "$bundle" "$work/plugins/"
so="$(ls "$work/plugins/$(basename "$bundle")"/*.so)"

uid="$(id -u)"
to_pipe="/tmp/audacity_script_pipe.to.$uid" from_pipe="/tmp/audacity_script_pipe.from.$uid"
modpipe=/usr/lib/audacity/modules/mod-script-pipe.so
[ -f "$modpipe" ] || { echo "FAIL: $modpipe is missing"; exit 1; }
command -v xvfb-run >/dev/null || { echo "FAIL: xvfb-run is missing"; exit 1; }
# The pipe names are per user: another Audacity of this user would answer instead.
if pgrep -u "$uid" -r D,R,S,T -x audacity >/dev/null; then
  echo "FAIL: an Audacity of this user is already running"; exit 1
fi
rm -f "$to_pipe" "$from_pipe"   # stale ones from a killed run would swallow the first open

# A fresh configuration: no splash, the script module enabled (3.2 wants its path and the
# file's date, or it counts as new and stays off), temporary projects kept here, WAV
# exported as 32-bit float, and an emptied project may close without the save prompt.
cat >"$work/home/.config/audacity/audacity.cfg" <<EOF
PrefsVersion=1.1.1r1
[Version]
Major=3
Minor=2
Micro=4
[GUI]
ShowSplashScreen=0
EmptyCanBeDirty=0
[Directories]
TempDir=$work/tmp
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$modpipe
[ModuleDateTime]
mod-script-pipe=$(date -r "$modpipe" +%Y-%m-%dT%H:%M:%S)
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
EOF

# A click, louder on the left so that swapped channels show, then silence.
python3 - "$work/click.wav" <<'EOF'
import struct, sys
rate, frames = 44100, 3 * 44100
data = bytearray(frames * 8)
struct.pack_into('<ff', data, 4410 * 8, 0.5, 0.25)
fmt = struct.pack('<HHIIHH', 3, 2, rate, rate * 8, 8, 32)
body = b'WAVE' + b'fmt ' + struct.pack('<I', 16) + fmt + b'data' + struct.pack('<I', len(data)) + data
open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
EOF

aud_pid=""
stop_audacity() {
  [ -n "$aud_pid" ] || return 0
  # Audacity first: xvfb-run then stops its X server and removes its files itself.
  kill -TERM $(pgrep -s "$aud_pid" -x audacity) 2>/dev/null
  for _ in $(seq 20); do kill -0 "$aud_pid" 2>/dev/null || break; sleep 0.25; done
  kill -TERM -- "-$aud_pid" 2>/dev/null
  sleep 0.5
  kill -KILL -- "-$aud_pid" 2>/dev/null
  aud_pid=""
}
trap stop_audacity EXIT

start=$SECONDS
# Its own session, so that Xvfb and Audacity end together with it; the loader logs every
# library that Audacity opens (checked below).
(cd "$work/run" && exec env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache" LV2_PATH="$work/plugins" \
  setsid xvfb-run -a env LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" audacity \
  >"$work/audacity.out" 2>"$work/audacity.err") &
aud_pid=$!

# The module makes both pipes once Audacity has scanned its plug-ins.
for _ in $(seq 120); do
  [ -p "$to_pipe" ] && [ -p "$from_pipe" ] && break
  kill -0 "$aud_pid" 2>/dev/null || break
  sleep 0.25
done
check "Audacity starts and opens its script pipe" -- test -p "$to_pipe" -a -p "$from_pipe"

# One connection for the whole session: the module remakes its pipes after each client,
# and a client that opens the old ones waits for ever. A command that arrives before
# Audacity has finished starting is dropped (a lone empty line comes back), so a probe is
# repeated until it is answered. The alarm catches a modal dialog (a failed effect, a bad
# argument), which answers nothing.
cat >"$work/drive.py" <<'EOF'
import os, select, signal, sys, time
to_pipe, from_pipe, work = sys.argv[1:4]
log = open(os.path.join(work, 'pipe.log'), 'w')
step = 'connecting'
signal.signal(signal.SIGALRM, lambda *_: sys.exit('no answer while %s (a dialog is open?)' % step))
signal.alarm(30)
to, fr = open(to_pipe, 'w'), os.open(from_pipe, os.O_RDONLY)
pending = b''

def lines_until(deadline):
    global pending
    while True:
        if b'\n' in pending:
            line, pending = pending.split(b'\n', 1)
            yield line.decode('utf-8', 'replace')
            continue
        wait = deadline - time.time()
        if wait <= 0 or not select.select([fr], [], [], wait)[0]:
            return
        data = os.read(fr, 65536)
        if not data:
            return
        pending += data

def send(cmd, wait=30):
    global step
    step = 'waiting for "%s"' % cmd
    signal.alarm(wait + 5)
    to.write(cmd + '\n'); to.flush()
    lines = []
    for line in lines_until(time.time() + wait):
        lines.append(line)
        if line.startswith('BatchCommand finished'):
            break
    log.write('>> %s\n%s\n' % (cmd, '\n'.join(lines))); log.flush()
    return lines

for _ in range(30):
    if any(l.startswith('BatchCommand finished') for l in send('Help: Command=Help Format=Brief', 1)):
        break
else:
    sys.exit('Audacity never answered the probe')
for line in send('GetInfo: Type=Commands Format=Brief'):
    # A line of the list: "ScriptingId" "Name" ...
    parts = line.split('"')
    if len(parts) > 3 and parts[3] == 'Tavrox Velmora Delay':
        effect = parts[1]
        break
else:
    sys.exit('the effect is not among the commands')
open(os.path.join(work, 'effect_id'), 'w').write(effect)
for cmd in ['Import2: Filename="%s/click.wav"' % work, 'SelectAll:', effect + ':',
            'Export2: Filename="%s/audacity.wav" NumChannels=2' % work]:
    answer = send(cmd)
    if not any(l.startswith('BatchCommand finished') for l in answer):
        sys.exit('no answer to "%s" within 30 s (a dialog is open?)' % cmd)
    if answer[-1] != 'BatchCommand finished: OK':
        sys.exit('"%s" answered: %s' % (cmd, ' | '.join(l for l in answer if l)))
send('SelectAll:')
send('RemoveTracks:')
step = 'quitting'
to.write('Exit:\n'); to.flush()
EOF

effect="" driven=1
if [ -p "$to_pipe" ]; then
  timeout 90 python3 "$work/drive.py" "$to_pipe" "$from_pipe" "$work"; driven=$?
  effect="$(cat "$work/effect_id" 2>/dev/null)"
fi
check "Audacity lists the effect (scripting id: ${effect:-none})" -- test -n "$effect"
check "Audacity applies the effect and exports the result" -- test -s "$work/audacity.wav"

# A clean quit also shows that the plug-in unloads without crashing the host.
[ "$driven" -eq 0 ] || stop_audacity
for _ in $(seq 60); do kill -0 "$aud_pid" 2>/dev/null || break; sleep 0.25; done
if [ -z "$aud_pid" ]; then quit="none, killed after the failure"
elif kill -0 "$aud_pid" 2>/dev/null; then quit="none, killed"; stop_audacity
else wait "$aud_pid"; quit=$?; aud_pid=""; fi
check "Audacity quits cleanly (status $quit)" -- test "$quit" = 0
# The host must have run this bundle, not an installed copy that shares its URI: the
# loader's log names every plug-in binary that lilv opened.
loads="$(sed -n 's/^.*file=\(.*\) \[[0-9]*\];  dynamically loaded by .*liblilv.*$/\1/p' "$work"/ld.* 2>/dev/null |
  grep -F "$(basename "$so")" | sort -u)"
check "Audacity opened the plug-in binary of the bundle under test and no other copy" -- test "$loads" = "$so"
echo "Audacity session: $((SECONDS - start)) s"
if [ "$failures" -ne 0 ]; then
  echo "--- end of the pipe log"; tail -n 30 "$work/pipe.log" 2>/dev/null
  echo "--- Audacity's stderr, GTK noise left out"; grep -v -e Gdk-CRITICAL -e '^$' "$work/audacity.err" | tail -n 20
fi

# Audacity gives a position without a tempo, which the plug-in takes as 120 bpm in 4/4.
"$render" --in "$work/click.wav" --out "$work/render_no_playhead.wav" --no-playhead >/dev/null
"$render" --in "$work/click.wav" --out "$work/render_120.wav" --tempo 120 >/dev/null

cat >"$work/compare.py" <<'EOF'
import array, math, struct, sys

def read(path):
    d = open(path, 'rb').read()
    pos, tag = 12, None
    while pos + 8 <= len(d):
        cid, size = d[pos:pos + 4], struct.unpack('<I', d[pos + 4:pos + 8])[0]
        body = d[pos + 8:pos + 8 + size]
        if cid == b'fmt ':
            tag, ch, rate, _, _, bits = struct.unpack('<HHIIHH', body[:16])
            if tag == 0xFFFE:
                tag = struct.unpack('<H', body[24:26])[0]
        elif cid == b'data':
            data = body
        pos += 8 + size + (size & 1)
    if tag == 3 and bits == 32:
        a, scale = array.array('f', data), 1.0
    elif tag == 1 and bits == 16:
        a, scale = array.array('h', data), 32768.0
    else:
        sys.exit('%s: unsupported WAV (format %s, %s bits)' % (path, tag, bits))
    kind = 'float' if tag == 3 else '%d-bit' % bits
    return rate, kind, [[x / scale for x in a[c::ch]] for c in range(ch)]

def echoes(x, count):
    # Runs of samples above -60 dBFS, split at gaps of 2000 samples: each run is the dry
    # click or one echo (the loop's filters smear it); its peak gives position and level.
    floor, found, i, n = 10 ** (-60 / 20), [], 0, len(x)
    while i < n and len(found) < count:
        if abs(x[i]) <= floor:
            i += 1
            continue
        best, last, j = i, i, i
        while j < n and j - last < 2000:
            if abs(x[j]) > floor:
                last = j
                if abs(x[j]) > abs(x[best]):
                    best = j
            j += 1
        found.append((best, 20 * math.log10(abs(x[best]))))
        i = last + 1
    return found

COUNT, MAX_SHIFT, MAX_DB = 5, 3, 0.5
rate_a, kind_a, aud = read(sys.argv[1])
rate_r, kind_r, ref = read(sys.argv[2])
print('Audacity (%s, %d Hz) against %s (%s, %d Hz):' % (kind_a, rate_a, sys.argv[2].rsplit('/', 1)[-1], kind_r, rate_r))
good = rate_a == rate_r and len(aud) == len(ref) == 2
for c in range(min(len(aud), len(ref))):
    ea, er = echoes(aud[c], COUNT), echoes(ref[c], COUNT)
    good = good and len(er) == COUNT and len(ea) == COUNT
    print('  channel %d   reference: sample   dB      Audacity: sample   dB      shift  dB diff' % c)
    for k in range(max(len(ea), len(er))):
        name = 'dry   ' if k == 0 else 'echo %d' % k
        if k < len(ea) and k < len(er):
            (pr, lr), (pa, la) = er[k], ea[k]
            good = good and abs(pa - pr) <= MAX_SHIFT and abs(la - lr) <= MAX_DB
            print('  %s %21d %7.2f %17d %7.2f %8d %8.2f' % (name, pr, lr, pa, la, pa - pr, la - lr))
        else:
            print('  %s   reference %s, Audacity %s' % (name, er[k:k + 1] or 'none', ea[k:k + 1] or 'none'))
n = min(len(aud[0]), len(ref[0]))
worst = max(abs(p - q) for ca, cr in zip(aud, ref) for p, q in zip(ca[:n], cr[:n]))
print('  largest sample difference: %s' % ('none' if worst == 0 else '%.1f dBFS' % (20 * math.log10(worst))))
print('  %s' % ('match' if good else 'MISMATCH'))
sys.exit(0 if good else 1)
EOF
match_np=1 match_120=1
if [ -s "$work/audacity.wav" ]; then
  python3 "$work/compare.py" "$work/audacity.wav" "$work/render_no_playhead.wav"; match_np=$?
  python3 "$work/compare.py" "$work/audacity.wav" "$work/render_120.wav"; match_120=$?
fi
check "echo positions and levels match velmora-render --no-playhead" -- test "$match_np" -eq 0
check "echo positions and levels match velmora-render --tempo 120" -- test "$match_120" -eq 0
finish_checks
