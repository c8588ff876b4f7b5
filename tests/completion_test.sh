#!/bin/sh
# Loads the bash completion file and completes an option of each program,
# the names of a call list after -r and -u and as callsites' name, also of
# a located list, and a file name.
# Arguments: the completion file.
command -v bash >/dev/null 2>&1 || { echo "no bash: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf '*prog.c\nmain\n\twork\n\tprintf\nwork\n' > prog.list
printf '#calltools located call list 1\n*prog.c\nmain 3\n\twork 4\n\tprintf 5\nwork 9 static\n' > located.list
# Macros, references in a body and at file scope, and a name defined in two
# files, whose functions are offered by file as well.
printf '#calltools located call list 1\n*inc/m.h\nNEW 2 macro\n\tmalloc 2\n*a.c\nhelper 3 static\nrun 8\n\thelper 9\n\tNEW 10\n\ttick 11 ref\ntick 20 ref\n*b.c\nhelper 4 static\ntick 5\n' > refs.list
printf '*x=y.c\nodd\n' > 'x=y.list'
mkdir srcdir
# Names that would run commands if the shell expanded them.
printf '*x.c\n$(touch PWNED)\n\t`touch PWNED`\nok$(touch PWNED)\n\tok `id`\n' > hostile.list
bash -c '
. "$1"
failed=0
# complete_at WANTED INDEX WORD...: the words of the command line, the one at
# INDEX being completed, must give exactly WANTED (the replies joined by
# blanks).
complete_at() {
  wanted=$1
  COMP_CWORD=$2
  shift 2
  COMP_WORDS=("$@")
  _calltools
  got="${COMPREPLY[*]}"
  if [ "$got" != "$wanted" ]; then
    echo "FAIL: $* gave [$got], wanted [$wanted]"
    failed=1
  else
    echo "ok: $* gives [$got]"
  fi
}
# complete_as WANTED WORD...: the same for the last word.
complete_as() {
  complete_at "$1" $(($# - 2)) "${@:2}"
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
complete_as "main work" calldot located.list -r ""
complete_as "main printf work" callnest located.list -u ""
complete_as "prog.list" calledby pro
complete_as "-e" callview -e
complete_as "-L" callview -L
complete_as "-S" callview -S
complete_as "srcdir" callview -S src
complete_as "prog.list" callview -e pro
complete_as "main work" callnest located.list -r ""
complete_as "NEW helper helper\\ \\(a.c\\) helper\\ \\(b.c\\) run tick" callnest refs.list -r ""
complete_as "NEW helper helper\\ \\(a.c\\) helper\\ \\(b.c\\) malloc run tick" callnest refs.list -u ""
complete_as "helper helper\\ \\(a.c\\) helper\\ \\(b.c\\)" calldot refs.list -r he
complete_at "helper\\ \\(a.c\\) helper\\ \\(b.c\\)" 2 callsites -d "helper\\ \\(" refs.list
complete_as "main work" callnest prog.list located.list -r ""
complete_as "odd" callnest x=y.list -r ""
complete_as "-d" callsites -d
complete_at "main printf work" 1 callsites "" located.list
complete_at "main work" 2 callsites -d "" prog.list
complete_at "main work" 2 callsites -c "" located.list
complete_at "printf" 2 callsites -- p located.list
complete_as "prog.list" callsites work pro
complete_as "" callsites ""
# Every option is a word of its own.
complete_as "-d -m -n -r -l -f -R -X -j -i -c --help --version" callscan -
complete_as "-j" callscan -j
# Values that are numbers or templates get no offer; files are offered
# after -i and -e, and after a lone "-" of calledby, which has no options.
complete_as "" callscan -j ""
complete_as "" callscan -X ""
complete_as "" callnest -d ""
complete_as "" calldot -L ""
complete_as "prog.list" callscan -i pro
complete_as "prog.list" callscan -c pro
complete_as "prog.list" callnest -e pro
complete_as "" calledby -
complete_as "--help --version" callnest --
# Hostile names are offered as data, quoted, and run nothing.
complete_as "\\\$\\(touch\\ PWNED\\) ok\\\$\\(touch\\ PWNED\\)" callnest hostile.list -r ""
complete_as "ok\\ \\\`id\\\` ok\\\$\\(touch\\ PWNED\\)" callnest hostile.list -u ok
complete_at "\\\`touch\\ PWNED\\\`" 1 callsites "\`" hostile.list
if [ -e PWNED ]; then
  echo "FAIL: completing a name ran a command of the call list"
  failed=1
fi
exit $failed
' completion_test "$1"
