#!/usr/bin/env bash
# Makes the real corpus ready: the Linux kernel source that Debian ships as
# linux-source-6.1, unpacked once into a cache folder outside the repository.
# Prints the corpus folder; its file list of .c files, in LC_ALL=C sorted
# order, is FOLDER/c-files.txt (paths relative to FOLDER/linux).
set -euo pipefail

package=linux-source-6.1
cache=${CALLTOOLS_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/calltools-bench}
corpus=$cache/$package

find_tarball() {
  local candidate
  for candidate in /usr/src/"$package".tar.*; do
    [[ -f $candidate ]] && { echo "$candidate"; return; }
  done
  return 0
}

if [[ ! -f $corpus/c-files.txt ]]; then
  tarball=$(find_tarball)
  if [[ -z $tarball ]]; then
    echo "corpus: installing $package" >&2
    apt-get update >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y "$package" >&2
    tarball=$(find_tarball)
  fi
  [[ -n $tarball ]] || { echo "corpus: no tarball of $package under /usr/src" >&2; exit 1; }

  echo "corpus: unpacking $tarball into $corpus" >&2
  rm -rf "$corpus"
  mkdir -p "$corpus/linux"
  tar -xf "$tarball" -C "$corpus/linux" --strip-components=1
  # The list is written last, so that an interrupted unpack is done again.
  (cd "$corpus/linux" && find . -type f -name '*.c' | sed 's|^\./||' | LC_ALL=C sort) >"$corpus/c-files.tmp"
  mv "$corpus/c-files.tmp" "$corpus/c-files.txt"
fi

echo "$corpus"
