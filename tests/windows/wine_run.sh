#!/usr/bin/env bash
# wine_run.sh PROGRAM [ARGS...]: runs a Windows program under Wine, as `wine PROGRAM ARGS...`
# does, with the same standard streams and exit status.  A run that Wine itself lost (its client's
# connection to the wineserver reset; Wine says "wine client error" on standard error and the
# program never answers) is run again, at most twice; a failure of the program's own is answered
# as it is.  Each retry is written to the file MRC_WINE_RETRY_LOG names (else to standard error).
# Standard input is reopened for a retry, so a pipe on it is run once only.
set -u
err=$(mktemp "${TMPDIR:-/tmp}/wine_run.XXXXXX") || exit 125
trap 'rm -f "$err"' EXIT
retryable=1
[ -p /dev/stdin ] || [ -S /dev/stdin ] && retryable=0
for attempt in 1 2 3; do
  if [ "$attempt" -eq 1 ]; then
    wine "$@" 2>"$err"
  else
    wine "$@" 2>"$err" </proc/self/fd/0
  fi
  status=$?
  if [ "$status" -ne 0 ] && [ "$retryable" -eq 1 ] && [ "$attempt" -lt 3 ] &&
     grep -q '^wine client error:' "$err"; then
    note="wine_run: Wine lost its server (attempt $attempt, $(head -1 "$err")): running again: $*"
    if [ -n "${MRC_WINE_RETRY_LOG:-}" ]; then echo "$note" >>"$MRC_WINE_RETRY_LOG"; else echo "$note" >&2; fi
    continue
  fi
  cat "$err" >&2
  exit "$status"
done
