# Shared by the shell tests (source it): check counts and reports one check,
# finish_checks prints the closing count and fails when any check failed.
failures=0
checks=0

check() {   # check DESCRIPTION -- COMMAND...
  local what="$1"; shift 2
  checks=$((checks + 1))
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

finish_checks() {
  echo "$((checks - failures)) passed, $failures failed"
  [ "$failures" -eq 0 ]
}
