#!/bin/sh
# Loads the bash completion file and completes an option of each program,
# the names of a call list after -r and -u, and a file name.
# Arguments: the completion file.
command -v bash >/dev/null 2>&1 || { echo "no bash: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf '*prog.c\nmain\n\twork\n\tprintf\nwork\n' > prog.list
bash -c '
. "$1"
failed=0
# complete WANTED WORD...: the words of the command line, the last one being
# completed, must give exactly WANTED (the replies joined by blanks).
complete_as() {
  wanted=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _calltools
  got="${COMPREPLY[*]}"
  if [ "$got" != "$wanted" ]; then
    echo "FAIL: $* gave [$got], wanted [$wanted]"
    failed=1
  else
    echo "ok: $* gives [$got]"
  fi
}
complete_as "-R" callscan -R
complete_as "-n" callscan -n
complete_as "-u" callnest -u
complete_as "--help" filexref --h
complete_as "--version" calledby --v
complete_as "-x" calldot -x
complete_as "main work" callnest prog.list -r ""
complete_as "main printf work" callnest prog.list -u ""
complete_as "work" calldot prog.list -r w
complete_as "prog.list" calledby pro
complete_as "-e" callview -e
complete_as "prog.list" callview -e pro
exit $failed
' completion_test "$1"
