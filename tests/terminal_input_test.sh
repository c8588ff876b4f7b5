#!/bin/sh
# callsites run on a terminal with a call list where its name goes, and no
# list after it: it tells so at once instead of waiting for a list to be
# typed. script(1) gives the program a terminal as standard input.
# Arguments: the callsites program.
# Exit status 77 (skipped) where script is missing.
set -u
callsites=$1
command -v script >/dev/null 2>&1 || { echo "script is missing: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf '#calltools located call list 1\n*a.c\nmain 1\n' >calls.lst
timeout 20 script -qec "'$callsites' calls.lst; echo status \$?" /dev/null </dev/null >raw.txt 2>&1
tr -d '\r' <raw.txt >out.txt
printf '%s\n' 'callsites: calls.lst is a located call list, not a function name: the name comes first, as in callsites NAME CALL-LIST...' \
  'status 1' >expected.txt
diff -u expected.txt out.txt || { echo "FAIL: callsites on a terminal wrote otherwise"; exit 1; }
echo "callsites told the swapped arguments on a terminal"
