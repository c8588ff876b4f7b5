#!/bin/sh
# callserve driven by headless Neovim: the lines it gets are compared with
# the expected ones, byte for byte. Skipped (77) where nvim is missing.
# Arguments: callserve, then the number of runs (default 1).
set -eu
server=$1 runs=${2:-1}
command -v nvim >/dev/null 2>&1 || { echo "nvim is missing"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/tree/x" "$work/tree/y"
cat >"$work/tree/main.c" <<'C'
#include "util.h"
int add(int a, int b) { return a + b; }
int twice(int a) { return add(a, a); }
int main(void) { info(); return twice(1) + add(2, 3); }
C
cat >"$work/tree/other.c" <<'C'
int add(int, int);
int sum3(int a, int b, int c) { return add(add(a, b), c); }
C
echo 'void info(void) {}' >"$work/tree/x/info.c"
echo 'void info(void) {}' >"$work/tree/y/info.c"

cat >"$work/expected" <<'E'
== incoming calls of add
main.c:3:27: twice
main.c:4:44: main
other.c:2:40: sum3
other.c:2:44: sum3
== references of add
main.c:3:27: int twice(int a) { return add(a, a); }
main.c:4:44: int main(void) { info(); return twice(1) + add(2, 3); }
other.c:2:40: int sum3(int a, int b, int c) { return add(add(a, b), c); }
other.c:2:44: int sum3(int a, int b, int c) { return add(add(a, b), c); }
== workspace symbols for "in"
info.c:1:6: [Function] info
info.c:1:6: [Function] info
main.c:4:5: [Function] main
== callHierarchy/outgoingCalls of twice
  add main.c:3:27
== callHierarchy/incomingCalls of twice
  main main.c:4:33
== definition of add: line 2 column 4
== items at info: 2
== the index of an item: error -32602
== incoming calls of add after an unsaved edit
main.c:3:27: twice
main.c:4:44: main
main.c:5:25: more
other.c:2:40: sum3
other.c:2:44: sum3
E

run=1
while [ "$run" -le "$runs" ]; do
  rm -f "$work/out"
  LSP_CMD="$server" SRC="$work/tree/main.c" OUT="$work/out" \
    timeout 120 nvim --headless --clean -u "$here/callserve_nvim.lua" </dev/null >"$work/nvim.log" 2>&1 || {
    echo "FAIL: run $run: nvim exited with $?"
    cat "$work/out" "$work/nvim.log" 2>/dev/null || true
    exit 1
  }
  diff -u "$work/expected" "$work/out" || { echo "FAIL: run $run"; exit 1; }
  run=$((run + 1))
done
echo "passed $runs runs"
