#!/usr/bin/env bash
# The main job: installs what is needed, builds everything and installs the plug-ins
# into the user's plug-in folders.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
bash scripts/build.sh build all -DCMAKE_BUILD_TYPE=Release

artefacts="build/packaging/VelmoraDelay_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.vst"
rm -rf "$HOME/.vst3/Tavrox Velmora Delay.vst3"
cp -r "$artefacts/VST3/Tavrox Velmora Delay.vst3" "$HOME/.vst3/"
cp "$artefacts/VST/Tavrox Velmora Delay.so" "$HOME/.vst/"
echo "Installed: $HOME/.vst3/Tavrox Velmora Delay.vst3 and $HOME/.vst/Tavrox Velmora Delay.so"

# The two Windows deliverables, cross-compiled with MinGW-w64 into out/windows.
bash scripts/setup-windows.sh
bash scripts/build-windows.sh

# A short demo signal (clicks and a tone burst) through a few factory programs.
mkdir -p out
render=build/tools/render/velmora-render
"$render" --demo-input out/demo-input.wav
for program in "Default" "Dub Reggae 2" "Hello Mr Spring Man" "Spacy Modulator" "Warm Overdrive"; do
  name="$(echo "$program" | tr 'A-Z ' 'a-z-')"
  "$render" --in out/demo-input.wav --out "out/demo-$name.wav" --program "$program" --tail 4
done
