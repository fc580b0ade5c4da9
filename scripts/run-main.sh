#!/usr/bin/env bash
# The main job: installs what is needed, builds everything, installs the plug-ins into
# the user's plug-in folders and the standalone player into ~/.local/bin, and writes the
# Debian package and the Windows installer into out/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
bash scripts/build.sh build all -DCMAKE_BUILD_TYPE=Release

artefacts="build/packaging/VelmoraDelay_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.vst" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Tavrox Velmora Delay.vst3" "$HOME/.lv2/Tavrox Velmora Delay.lv2"
cp -r "$artefacts/VST3/Tavrox Velmora Delay.vst3" "$HOME/.vst3/"
cp "$artefacts/VST/Tavrox Velmora Delay.so" "$HOME/.vst/"
cp -r "$artefacts/LV2/Tavrox Velmora Delay.lv2" "$HOME/.lv2/"
echo "Installed: $HOME/.vst3/Tavrox Velmora Delay.vst3, $HOME/.vst/Tavrox Velmora Delay.so and $HOME/.lv2/Tavrox Velmora Delay.lv2"

# The standalone player, with a desktop entry that names it by its full path (desktop
# sessions do not always have ~/.local/bin on their PATH).
bin="$HOME/.local/bin" apps="$HOME/.local/share/applications" icons="$HOME/.local/share/icons/hicolor/scalable/apps"
mkdir -p "$bin" "$apps" "$icons"
install -m 755 "$artefacts/Standalone/velmora-delay" "$bin/velmora-delay"
sed "s|^Exec=.*|Exec=\"$bin/velmora-delay\"|" build/packaging/standalone/velmora-delay.desktop.in >"$apps/velmora-delay.desktop"
cp packaging/standalone/velmora-delay.svg "$icons/velmora-delay.svg"
echo "Installed: $bin/velmora-delay and its desktop entry $apps/velmora-delay.desktop"

# The Debian package of all the Linux builds.
mkdir -p out
echo "Debian package: $(bash scripts/make-deb.sh build out)"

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
