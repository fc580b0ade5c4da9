#!/usr/bin/env bash
# The Debian package: made from this build, its control data and contents, an install
# into a scratch root with every file in place and the programs running from there,
# and lintian's findings listed (errors fail). Usage: deb_test.sh BUILD NAME VERSION
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$1" name="$2" version="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../checks.sh"

deb="$(bash "$root/scripts/make-deb.sh" "$build" "$work/out")" || { echo "FAIL: cpack made no package"; exit 1; }
arch="$(dpkg --print-architecture)"
check "the file is named ${name}_${version}_${arch}.deb" -- test "$(basename "$deb")" = "${name}_${version}_${arch}.deb"

dpkg-deb --info "$deb" >"$work/info"
dpkg-deb --field "$deb" Depends >"$work/depends"
field() { dpkg-deb --field "$deb" "$1"; }
check "package name" -- test "$(field Package)" = "$name"
check "version" -- test "$(field Version)" = "$version"
check "architecture" -- test "$(field Architecture)" = "$arch"
check "section sound" -- test "$(field Section)" = "sound"
check "a maintainer with an address" -- grep -qE '^ Maintainer: .+ <.+@.+>$' "$work/info"
# What the binaries link, as dpkg-shlibdeps found it, and the X11 libraries JUCE opens itself.
for library in libc6 libstdc++6 libgcc-s1 libasound2 libfreetype6 libx11-6 libxext6 libxcursor1 libxinerama1 libxrandr2; do
  check "depends on $library" -- bash -c 'tr "," "\n" <"$1" | sed "s/^ *//; s/ .*//" | grep -qxF "$2"' _ "$work/depends" "$library"
done
check "dependencies carry versions from the shared-library data" -- grep -qE 'libc6 \(>= [0-9.]+\)' "$work/depends"

dpkg-deb --contents "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' >"$work/contents"
scratch="$work/root"
dpkg -x "$deb" "$scratch"
plugin="Tavrox Velmora Delay"
expected=(
  "usr/lib/vst3/$plugin.vst3/Contents/x86_64-linux/$plugin.so"
  "usr/lib/vst/$plugin.so"
  "usr/lib/lv2/$plugin.lv2/$plugin.so"
  "usr/lib/lv2/$plugin.lv2/manifest.ttl"
  "usr/lib/lv2/$plugin.lv2/dsp.ttl"
  "usr/lib/lv2/$plugin.lv2/ui.ttl"
  "usr/bin/velmora-render"
  "usr/bin/velmora-delay"
  "usr/share/applications/velmora-delay.desktop"
  "usr/share/icons/hicolor/scalable/apps/velmora-delay.svg"
  "usr/share/doc/$name/copyright"
  "usr/share/doc/$name/README"
  "usr/share/doc/$name/changelog.gz"
  "usr/share/man/man1/velmora-delay.1.gz"
  "usr/share/man/man1/velmora-render.1.gz"
)
for file in "${expected[@]}"; do
  check "$file in the package and installed" -- bash -c '[ -s "$1/$2" ] && grep -qxF "./$2" "$3"' _ "$scratch" "$file" "$work/contents"
done
check "nothing outside /usr" -- bash -c "! grep -v '^\./usr/\|^\./$' '$work/contents'"
check "programs are executable, plug-ins are not" -- bash -c \
  '[ -x "$1/usr/bin/velmora-render" ] && [ -x "$1/usr/bin/velmora-delay" ] && ! find "$1/usr/lib" -type f -perm /111 | grep -q .' _ "$scratch"
check "binaries are stripped" -- bash -c \
  'for f in "$1"/usr/bin/* "$1/usr/lib/vst/$2.so"; do file -b "$f" | grep -q ", stripped" || exit 1; done' _ "$scratch" "$plugin"
text_of() { objcopy -O binary --only-section=.text "$1" "$2"; }
text_of "$scratch/usr/lib/lv2/$plugin.lv2/$plugin.so" "$work/installed.text"
text_of "$build/packaging/VelmoraDelay_artefacts/Release/LV2/$plugin.lv2/$plugin.so" "$work/built.text"
check "the installed plug-in's code is the build's (only stripped)" -- cmp -s "$work/installed.text" "$work/built.text"
check "the LV2 Turtle files are the build's" -- diff -r -x '*.so' "$scratch/usr/lib/lv2/$plugin.lv2" "$build/packaging/VelmoraDelay_artefacts/Release/LV2/$plugin.lv2"
check "the installed render tool runs" -- bash -c '"$1/usr/bin/velmora-render" --list-programs | grep -q "Warm Overdrive"' _ "$scratch"
check "the copyright names the licence" -- grep -q '^License: GPL-3.0-or-later' "$scratch/usr/share/doc/$name/copyright"
check "the desktop entry is valid" -- desktop-file-validate "$scratch/usr/share/applications/velmora-delay.desktop"
check "the package installs into a scratch dpkg database" -- bash -c '
  mkdir -p "$1/admin/updates" "$1/admin/info" "$1/inst" && touch "$1/admin/status" &&
  dpkg --root="$1/inst" --admindir="$1/admin" --force-not-root --force-depends --force-script-chrootless \
       --log=/dev/null --instdir="$1/inst" -i "$2" >/dev/null 2>&1 &&
  [ -s "$1/inst/usr/lib/lv2/$3.lv2/manifest.ttl" ]' _ "$work/dpkg" "$deb" "$plugin"

# lintian: errors fail the test, warnings are listed.
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1
  echo "lintian findings:"
  sed 's/^/  /' "$work/lintian"
  check "lintian finds no errors" -- bash -c "! grep -q '^E:' '$work/lintian'"
fi

finish_checks
