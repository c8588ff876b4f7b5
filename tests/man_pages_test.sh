#!/bin/sh
# Checks every manual page with groff's warnings on: any output fails.
# Each page must also have the sections a reader looks for.
# Arguments: the folder of the pages, then the programs.
set -eu
folder=$1
shift
command -v groff >/dev/null 2>&1 || { echo "groff is missing"; exit 77; }

status=0
for program in "$@"; do
  page="$folder/$program.1"
  if [ ! -f "$page" ]; then
    echo "FAIL: $page is missing"
    status=1
    continue
  fi
  warnings=$(groff -man -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "FAIL: $page:"
    echo "$warnings"
    status=1
  fi
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS EXAMPLES '"EXIT STATUS"' DIAGNOSTICS '"SEE ALSO"'; do
    grep -qx "\.SH $section" "$page" || { echo "FAIL: $page has no section $section"; status=1; }
  done
done
[ $status -eq 0 ] && echo "checked: $*"
exit $status
