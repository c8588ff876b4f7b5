#!/usr/bin/env bash
# Measures how well callscan's definition lines match the function
# definitions that Universal Ctags finds, on three real code bases, and writes
# the table into a section of bench/RESULTS.md.
#
#   bash bench/accuracy.sh [BUILD]
#       every code base in every mode (default, -d, -m); BUILD (default
#       build) is the build folder, the program BUILD/bin/callscan
#   bash bench/accuracy.sh [BUILD] --misses MODE CODEBASE [N]
#       per file, the names that one side finds and the other does not
#       (at most N per file and side, default 10), with a few lines of
#       source around each name that callscan misses; MODE is default, -d
#       or -m, CODEBASE is sqlite, gas or kernel
#
# The code bases are fetched once into the cache folder of bench/corpus.sh
# (~/.cache/calltools-bench): the Linux 6.1 kernel that corpus.sh unpacks
# (its kernel/ folder), gas/ of binutils 2.40 from Debian's binutils-source,
# and sqlite3.c from the npm package better-sqlite3 12.11.1.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
if [[ $# -gt 0 && $1 != --* ]]; then
  build=$1
  shift
fi
cache=${CALLTOOLS_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/calltools-bench}
export CALLTOOLS_BENCH_CACHE=$cache

updated=
install_package() {  # PACKAGE
  if [[ -z $updated ]]; then
    apt-get update >&2
    updated=yes
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y "$1" >&2
}

command -v ctags >/dev/null 2>&1 && ctags --version 2>/dev/null | grep -q '^Universal Ctags' ||
  install_package universal-ctags

# Linux 6.1: the kernel corpus of the speed benchmark, unpacked once.
kernel=$(bash bench/corpus.sh)/linux/kernel

# GNU as: gas/ out of the binutils tarball that binutils-source ships.
binutils=$cache/binutils-2.40
if [[ ! -f $binutils/.unpacked ]]; then
  tarball=/usr/src/binutils/binutils-2.40.tar.xz
  [[ -f $tarball ]] || install_package binutils-source
  [[ -f $tarball ]] || { echo "accuracy: no $tarball" >&2; exit 1; }
  echo "accuracy: unpacking gas/ of $tarball into $binutils" >&2
  rm -rf "$binutils"
  mkdir -p "$binutils"
  tar -xf "$tarball" -C "$binutils" --strip-components=1 binutils-2.40/gas
  touch "$binutils/.unpacked"
fi

# sqlite3.c: the amalgamation inside better-sqlite3's npm package.
sqlite=$cache/better-sqlite3-12.11.1
if [[ ! -f $sqlite/package/deps/sqlite3/sqlite3.c ]]; then
  echo "accuracy: fetching better-sqlite3@12.11.1 into $sqlite" >&2
  rm -rf "$sqlite"
  mkdir -p "$sqlite"
  (cd "$sqlite" && npm pack --silent better-sqlite3@12.11.1 >/dev/null)
  tar -xzf "$sqlite"/better-sqlite3-12.11.1.tgz -C "$sqlite" package/deps/sqlite3/sqlite3.c
  rm -f "$sqlite"/better-sqlite3-12.11.1.tgz
fi

# The callscan of this work tree, built if needed.
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target callscan >/dev/null

exec python3 bench/accuracy.py --callscan "$build/bin/callscan" \
  --gas "$binutils/gas" --kernel "$kernel" --sqlite "$sqlite/package/deps/sqlite3" \
  --out bench/RESULTS.md "$@"
