#!/usr/bin/env bash
# Runs the Windows test hosts under Wine, in the prefix named by VELMORA_WINEPREFIX.
#   run-under-wine.sh prepare | finish
#   run-under-wine.sh run BITS HOST MODULE [host options...]
#   run-under-wine.sh exchange BITS WRITER_HOST WRITER_MODULE READER_HOST READER_MODULE STATE_FILE
# BITS is 32 when a 32-bit program takes part. Exits 77 (skipped) when this machine cannot
# run 32-bit programs: Wine's 32-bit loader is a 32-bit Linux program, which a kernel
# without 32-bit emulation refuses.
set -euo pipefail
# No Mono or Gecko installers, and no debugger waiting on a crash: a crash fails the test.
export WINEPREFIX="${VELMORA_WINEPREFIX:?}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  wine=/usr/lib/wine/wine
  can_run_32=1
else
  wine=/usr/lib/wine/wine64
  export WINELOADER="$wine"
  can_run_32=0
fi

needs_bits() {
  if [ "$1" = 32 ] && ((!can_run_32)); then
    echo "skipped: this machine cannot run 32-bit programs (the kernel has 32-bit emulation switched off)"
    exit 77
  fi
}

command="$1"; shift
case "$command" in
  prepare)
    rm -rf "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1
    wineserver --wait
    echo "Wine prefix ready: $WINEPREFIX ($("$wine" --version))"
    ;;
  finish)
    wineserver --kill || true
    ;;
  run)
    needs_bits "$1"; shift
    "$wine" "$@"
    ;;
  exchange)
    needs_bits "$1"
    writer_host="$2" writer_module="$3" reader_host="$4" reader_module="$5" state="$6"
    rm -f "$state"
    echo "== $(basename "$writer_module") writes the state block"
    "$wine" "$writer_host" "$writer_module" --no-editor --write-state "$state" | grep -E "^(FAIL|.*state|[0-9]+ passed)"
    echo "== $(basename "$reader_module") loads it"
    "$wine" "$reader_host" "$reader_module" --no-editor --read-state "$state"
    ;;
  *)
    echo "unknown command $command" >&2
    exit 2
    ;;
esac
