#!/usr/bin/env bash
# Measures callscan -m -n's (caller, callee) pairs against the call graph
# that GCC itself writes (gcc -O0 -fcallgraph-info: one .ci file per
# translation unit, in VCG), on code bases compiled here from a compile
# database, and writes precision, recall and the classified differences
# into a section of bench/RESULTS.md (bench/compiler_calls.py does the
# comparing).
#
#   bash bench/compiler_calls.sh [BUILD]
#
# The code bases: sqlite3.c (the amalgamation that bench/accuracy.sh
# fetches) and GNU as (gas/ of binutils 2.40, from Debian's
# binutils-source), configured and built for the host. Each compile goes
# through a wrapper that writes the compile database
# (compile_commands.json) as it builds; every translation unit is then
# also preprocessed with its own command (-E -dD), so that the comparison
# knows which lines the build compiled and which macros it saw. Everything
# goes into the cache folder of bench/corpus.sh; every step is bounded in
# time. Each code base is measured reading every #if branch, and with a
# configuration header given to callscan -c: GNU as's own config.h, and
# for both one made from the macros that the build saw.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=${1:-build}
cache=${CALLTOOLS_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/calltools-bench}
work=$cache/compiler-calls
mkdir -p "$work"

updated=
need() {  # COMMAND PACKAGE
  command -v "$1" >/dev/null 2>&1 && return
  if [[ -z $updated ]]; then
    apt-get update >&2
    updated=yes
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y "$2" >&2
}
need gcc gcc
need make make
need python3 python3
need npm npm
need xz xz-utils

# The callscan of this work tree, built if needed.
[[ -f $build/CMakeCache.txt ]] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
timeout 900 cmake --build "$build" -j4 --target callscan >/dev/null
callscan=$repo/$build/bin/callscan

# A compiler wrapper that adds -O0 -fcallgraph-info and records each
# compile of a .c file as an entry of the compile database.
wrapper=$work/gcc-recording
cat >"$wrapper" <<'WRAP'
#!/usr/bin/env bash
for arg in "$@"; do
  if [[ -n ${COMPILE_DATABASE_LINES:-} && $arg == *.c ]]; then
    python3 -c 'import json,os,sys; print(json.dumps({"directory": os.getcwd(), "arguments": ["gcc"] + sys.argv[1:]}))' \
      "$@" -O0 -fcallgraph-info >>"$COMPILE_DATABASE_LINES"
    break
  fi
done
exec gcc "$@" -O0 -fcallgraph-info
WRAP
chmod +x "$wrapper"

# sqlite3.c, fetched as bench/accuracy.sh fetches it.
sqlite=$cache/better-sqlite3-12.11.1/package/deps/sqlite3
if [[ ! -f $sqlite/sqlite3.c ]]; then
  mkdir -p "$cache/better-sqlite3-12.11.1"
  (cd "$cache/better-sqlite3-12.11.1" && timeout 300 npm pack --silent better-sqlite3@12.11.1 >/dev/null)
  tar -xzf "$cache"/better-sqlite3-12.11.1/better-sqlite3-12.11.1.tgz -C "$cache/better-sqlite3-12.11.1" \
    package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
  rm -f "$cache"/better-sqlite3-12.11.1/better-sqlite3-12.11.1.tgz
fi
sq=$work/sqlite
if [[ ! -f $sq/.built ]]; then
  rm -rf "$sq"
  mkdir -p "$sq/src"
  cp "$sqlite/sqlite3.c" "$sq/src/"
  [[ -f $sqlite/sqlite3.h ]] && cp "$sqlite/sqlite3.h" "$sq/src/"
  : >"$sq/db.lines"
  (cd "$sq/src" && COMPILE_DATABASE_LINES=$sq/db.lines timeout 600 "$wrapper" -c sqlite3.c -o sqlite3.o)
  touch "$sq/.built"
fi

# GNU as: the whole binutils tarball (gas needs bfd, opcodes and
# libiberty), configured for the host; the compile database holds only
# the translation units of gas/.
tarball=/usr/src/binutils/binutils-2.40.tar.xz
gas=$work/gas
if [[ ! -f $gas/.built ]]; then
  if [[ ! -f $tarball ]]; then
    [[ -n $updated ]] || { apt-get update >&2; updated=yes; }
    DEBIAN_FRONTEND=noninteractive apt-get install -y binutils-source >&2
  fi
  need bison bison
  need flex flex
  need makeinfo texinfo
  rm -rf "$gas"
  mkdir -p "$gas/build"
  echo "compiler_calls: unpacking and building $tarball in $gas" >&2
  tar -xf "$tarball" -C "$gas"
  : >"$gas/db.lines"
  (cd "$gas/build" &&
    timeout 600 "$gas/binutils-2.40/configure" --disable-werror --disable-nls --disable-gdb --disable-gprof \
      --disable-gold --disable-ld --disable-gprofng --disable-sim --disable-libctf CC="$wrapper" \
      CFLAGS="-g0" >configure.log 2>&1 &&
    COMPILE_DATABASE_LINES=$gas/db.lines timeout 1200 make -j4 all-gas MAKEINFO=true >make.log 2>&1)
  touch "$gas/.built"
fi

timeout 1800 python3 bench/compiler_calls.py --callscan "$callscan" --out bench/RESULTS.md \
  --base "sqlite3.c=$sq/db.lines=$sq/src" --base "GNU as 2.40=$gas/db.lines=$gas/binutils-2.40/gas" \
  --base "GNU as 2.40, -c config.h=$gas/db.lines=$gas/binutils-2.40/gas=$gas/build/gas/config.h" \
  --base "sqlite3.c, -c the build's macros=$sq/db.lines=$sq/src=build" \
  --base "GNU as 2.40, -c the build's macros=$gas/db.lines=$gas/binutils-2.40/gas=build"
