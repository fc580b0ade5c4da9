#!/usr/bin/env bash
# The Windows installer under 64-bit Wine: a silent install puts the VST3 into the shared
# VST3 folder and the VST2 into the customary 32-bit VST2 folder with the right bytes and
# lists the product among the installed programs; a second install over the first works,
# one into another VST2 folder moves the VST2 there, and the uninstaller removes it all.
# Usage: installer_test.sh WINE_SCRIPT SETUP_EXE VST3_DLL VST2_DLL  (VELMORA_WINEPREFIX set)
set -u
wine_script="$1" setup="$2" vst3="$3" vst2="$4"
prefix="${VELMORA_WINEPREFIX:?}"
product="Tavrox Velmora Delay"
key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
c="$prefix/drive_c"
vst3_installed="$c/Program Files/Common Files/VST3/$product.vst3"
vst2_default="$c/Program Files (x86)/Steinberg/VstPlugins/$(basename "$vst2")"
vst2_chosen="$c/AudioPlugins/VST2/$(basename "$vst2")"
uninstaller="$c/Program Files/Tavrox/$product/Uninstall.exe"
source "$(dirname "$0")/../checks.sh"
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
# The uninstaller runs a copy of itself from the temporary folder: wait for every process.
wine64() { "$wine_script" run 64 "$@"; local s=$?; WINEPREFIX="$prefix" "$wineserver" --wait; return $s; }
# The installer writes the 64-bit registry view; a 32-bit reg.exe (where Wine runs 32-bit
# programs) would read the other one unless told.
listed() { wine64 reg query "$key" /v "$1" /reg:64 2>/dev/null | tr -d '\r' | grep -q "$2"; }

"$wine_script" prepare || exit 1
trap '"$wine_script" finish' EXIT

for round in first second; do
  check "$round silent install succeeds" -- wine64 "$setup" /S
  check "$round: the VST3 in the shared VST3 folder, as the 64-bit module's bytes" -- cmp -s "$vst3_installed" "$vst3"
  check "$round: the VST2 in the 32-bit VST2 folder, as the 32-bit module's bytes" -- cmp -s "$vst2_default" "$vst2"
  check "$round: an uninstaller" -- test -s "$uninstaller"
  check "$round: listed among the installed programs" -- listed DisplayName "$product"
  check "$round: with its uninstaller" -- listed UninstallString 'Uninstall.exe'
done

# /D= must come unquoted, so the test folder has no space.
check "an install into another VST2 folder" -- wine64 "$setup" /S '/D=C:\AudioPlugins\VST2'
check "puts the VST2 there" -- cmp -s "$vst2_chosen" "$vst2"
check "and takes it out of the old folder" -- test ! -e "$vst2_default"
check "the VST3 stays where hosts look" -- cmp -s "$vst3_installed" "$vst3"

check "the silent uninstall succeeds" -- wine64 "$uninstaller" /S
check "removes the VST3" -- test ! -e "$vst3_installed"
check "removes the VST2" -- test ! -e "$vst2_chosen"
check "removes the uninstaller" -- test ! -e "$uninstaller"
check "removes the entry in the installed programs" -- bash -c '! "$1" run 64 reg query "$2" /reg:64 >/dev/null 2>&1' _ "$wine_script" "$key"

finish_checks
