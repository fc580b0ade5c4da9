#!/usr/bin/env bash
# Makes the Debian package from a built release tree. Usage: make-deb.sh BUILD OUTDIR
# Prints the package's path.
set -euo pipefail
build="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# CPack's staging folder goes to a scratch folder, so that the test command and the
# main command can both make one at a time.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; exit 1; }
deb="$(find "$work" -maxdepth 1 -name '*.deb' -print -quit)"
[ -n "$deb" ] || { cat "$work/cpack.log" >&2; echo "make-deb.sh: cpack made no package" >&2; exit 1; }
# CPack's ldconfig scripts, written for the VST2 module in /usr/lib, go: no program links
# a plug-in, and the package needs no maintainer scripts.
dpkg-deb -R "$deb" "$work/tree"
rm -f "$work/tree/DEBIAN/postinst" "$work/tree/DEBIAN/postrm"
dpkg-deb --root-owner-group -b "$work/tree" "$out/$(basename "$deb")" >/dev/null
echo "$out/$(basename "$deb")"
