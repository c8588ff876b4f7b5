#!/bin/sh
# Installs the build into a fresh prefix, as a user would, and runs every
# installed program once on the bundled example.
# Arguments: cmake, build folder, source folder, bin dir, man dir, programs...
set -eu
cmake=$1 build=$2 source=$3 bindir=$4 mandir=$5
shift 5

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >"$prefix/install.log" || {
  cat "$prefix/install.log"
  exit 1
}

fail() {
  echo "FAIL: $*"
  exit 1
}

for program in "$@"; do
  [ -x "$prefix/$bindir/$program" ] || fail "$program not installed in $bindir"
  [ -f "$prefix/$mandir/man1/$program.1" ] || fail "$program.1 not installed in $mandir/man1"
  [ -f "$prefix/share/bash-completion/completions/$program" ] || fail "completion of $program not installed"
  # The completion made by the build, with the options of the program's table.
  grep -q "^    \[$program\]='" "$prefix/share/bash-completion/completions/$program" ||
    fail "completion of $program lacks its options"
done

# Run from elsewhere, so that nothing of the build folder is found by chance.
cd "$prefix"
"$prefix/$bindir/callscan" "$source/examples/wordfreq.c" >wordfreq.lst || fail "callscan exited with $?"
[ -s wordfreq.lst ] || fail "callscan wrote nothing"
# callsites needs a name and line numbers: it gets a located list, written here.
printf '#calltools located call list 1\n*wordfreq.c\nmain 40\n\tcount 42\ncount 12\n' >located.lst
run_report() {
  if [ "$1" = callsites ]; then
    "$prefix/$bindir/callsites" count located.lst
  elif [ "$1" = callserve ]; then
    printf 'Content-Length: 58\r\n\r\n{"jsonrpc":"2.0","id":0,"method":"initialize","params":{}}Content-Length: 44\r\n\r\n{"jsonrpc":"2.0","id":1,"method":"shutdown"}Content-Length: 33\r\n\r\n{"jsonrpc":"2.0","method":"exit"}' >requests
    "$prefix/$bindir/callserve" <requests
  else
    "$prefix/$bindir/$1" wordfreq.lst
  fi
}
for program in "$@"; do
  [ "$program" = callscan ] && continue
  run_report "$program" >"$program.out" 2>"$program.err" || fail "$program exited with $?"
  [ -s "$program.out" ] || fail "$program wrote nothing"
  [ -s "$program.err" ] && fail "$program wrote messages: $(cat "$program.err")"
  echo "ran $program"
done
echo "installed and ran: $*"
