#!/usr/bin/env bash
# Times the programs on inputs made to attack their tables and storage,
# each against a random twin of the same shape and size, and measures peak
# memory on the shapes that cost the most storage per input byte. Writes a
# Markdown table on standard output (bench/RESULTS.md keeps one).
#
#   bash bench/adversarial.sh [BIN_DIR] [OLD_BIN_DIR]
#
# The section "## Adversarial inputs" of bench/RESULTS.md is this output
# under that heading; bench/run.sh carries it over.
#
# BIN_DIR (default build/bin) holds the programs; OLD_BIN_DIR, when given,
# adds a column for an older build. Every run is bounded by a timeout
# (RUN_TIMEOUT, default 120 s); the inputs are made in a scratch folder that
# is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/bin}")
old=${2:+$(realpath "$2")}
limit=${RUN_TIMEOUT:-120}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/adversarial.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
ulimit -f $((4 << 20))  # 4 GiB per file at most, in KiB blocks

"${CXX:-c++}" -O2 -std=c++20 -o "$scratch/attack" bench/attack_inputs.cpp
make() { "$scratch/attack" "$@"; }

# seconds and peak KiB of one run, or ">LIMIT" when it timed out
measure() {  # PROGRAM ARGS...
  if /usr/bin/time -o "$scratch/time" -f '%e %M' timeout "$limit" "$@" > /dev/null 2> /dev/null ||
    [[ $? -ne 124 ]]; then
    tail -1 "$scratch/time"
  else
    echo ">$limit -"
  fi
}
seconds() { measure "$@" | cut -d' ' -f1; }
# peak KiB of one run, also of one cut short by the timeout
peak() {  # PROGRAM ARGS...
  /usr/bin/time -o "$scratch/time" -f '%M' timeout "$limit" "$@" > /dev/null 2> /dev/null || true
  tail -1 "$scratch/time"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a ~ />/ || b + 0 == 0) print "-"; else printf "%.1f", a / b }'; }

echo "| input | program | attack s | random twin s | ratio |${old:+ before: attack s |}"
echo "|---|---|---:|---:|---:|${old:+---:|}"
# The input file stands for @ in ARGS, or goes last when there is none.
with_file() {  # FILE ARGS...
  local file=$1 arg placed=
  shift
  for arg in "$@"; do
    if [[ $arg == @ ]]; then printf '%s\n' "$file"; placed=yes; else printf '%s\n' "$arg"; fi
  done
  [[ -n $placed ]] || printf '%s\n' "$file"
}
row() {  # LABEL ATTACK_FILE TWIN_FILE PROGRAM ARGS...
  local label=$1 attack=$2 twin=$3 program=$4 a t b="" shown
  shift 4
  mapfile -t on_attack < <(with_file "$attack" "$@")
  mapfile -t on_twin < <(with_file "$twin" "$@")
  a=$(seconds "$bin/$program" "${on_attack[@]}")
  t=$(seconds "$bin/$program" "${on_twin[@]}")
  [[ -n $old ]] && b=" $(seconds "$old/$program" "${on_attack[@]}") |"
  shown="$program $*"
  shown=${shown/ @*/}
  echo "| $label | ${shown% } | $a | $t | $(ratio "$a" "$t") |$b"
}

make inverted 100000 > "$scratch/names"
make inverted 100000 random > "$scratch/names.twin"
for program in filexref calledby callnest calldot; do
  row "10^5 names of 48 bytes, one unkeyed hash" "$scratch/names" "$scratch/names.twin" $program
done
make flipped 17 > "$scratch/flipped"
make flipped 17 random > "$scratch/flipped.twin"
row "2^17 names of 272 bytes, bit flips" "$scratch/flipped" "$scratch/flipped.twin" filexref
make flipped 12 > "$scratch/flipped12"
make flipped 12 random > "$scratch/flipped12.twin"
for f in flipped12 flipped12.twin; do  # then a million repeats of the last name
  tail -1 "$scratch/$f" | awk '{ for (i = 0; i < 1000000; i++) print }' >> "$scratch/$f"
done
row "4,096 names of 192 bytes, bit flips, 10^6 repeats" "$scratch/flipped12" "$scratch/flipped12.twin" callnest
for f in names names.twin; do
  sed 's/^\t/*/' "$scratch/$f" > "$scratch/$f.files"
  sed -n 's/^\t\(.*\)/\1\tnote/p' "$scratch/$f" > "$scratch/$f.notes"
done
row "10^5 colliding file names" "$scratch/names.files" "$scratch/names.twin.files" filexref
row "10^5 colliding file names" "$scratch/names.files" "$scratch/names.twin.files" calldot -f
echo "main" > "$scratch/one"
row "10^5 colliding notes" "$scratch/names.notes" "$scratch/names.twin.notes" callnest -e @ "$scratch/one"
make pairs 100000 > "$scratch/pairs"
make pairs 100000 random > "$scratch/pairs.twin"
row "10^5 colliding (name, file) pairs" "$scratch/pairs" "$scratch/pairs.twin" filexref
make ignore > "$scratch/ignore"
make ignore random > "$scratch/ignore.twin"
make ignore-source > "$scratch/source.c"
make ignore-source 3000000 random > "$scratch/source.twin.c"
a=$(seconds "$bin/callscan" -i "$scratch/ignore" "$scratch/source.c")
t=$(seconds "$bin/callscan" -i "$scratch/ignore.twin" "$scratch/source.twin.c")
b=""
[[ -n $old ]] && b=" $(seconds "$old/callscan" -i "$scratch/ignore" "$scratch/source.c") |"
echo "| 512 ignored names in one bucket, 3*10^6 tokens | callscan -i | $a | $t | $(ratio "$a" "$t") |$b"

# peak KiB of address space of one run: the process's own high-water mark,
# read until it ends (and ended after the timeout)
address_space() {  # PROGRAM ARGS...
  local pid seen=0 v start=$SECONDS
  "$@" > /dev/null 2> /dev/null &
  pid=$!
  while [[ -r /proc/$pid/status ]]; do
    v=$(awk '/^VmPeak/ { print $2 }' "/proc/$pid/status" 2> /dev/null) || true
    [[ -n $v ]] && seen=$v
    ((SECONDS - start < limit)) || kill "$pid" 2> /dev/null || true
    sleep 0.002
  done
  wait "$pid" 2> /dev/null || true
  echo "$seen"
}
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

echo
echo "| memory shape | input MB | program | peak MB | peak / input | address space MB |${old:+ before: peak / input | before: address space MB |}"
echo "|---|---:|---|---:|---:|---:|${old:+---:|---:|}"
# Each program with the options that change what it keeps. callnest's
# whole tree of a large list can take longer than the timeout to write; its
# peak comes while it reads, so a run cut short still shows it.
memory_row() {  # LABEL FILE
  local label=$1 file=$2 bytes run m b
  bytes=$(stat -c %s "$file")
  for run in "filexref" "filexref -d" "calledby" "callnest" "callnest -s" "calldot" "calldot -f" "callview"; do
    read -r -a words <<< "$run"
    m=$(peak "$bin/${words[0]}" "${words[@]:1}" "$file")
    b=""
    [[ -n $old ]] && b=" $(ratio "$(peak "$old/${words[0]}" "${words[@]:1}" "$file")" $((bytes / 1024))) |" &&
      b+=" $(mb "$(address_space "$old/${words[0]}" "${words[@]:1}" "$file")") |"
    echo "| $label | $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }') | $run |" \
      "$(mb "$m") | $(ratio "$m" $((bytes / 1024))) |" \
      "$(mb "$(address_space "$bin/${words[0]}" "${words[@]:1}" "$file")") |$b"
  done
}
make short-names > "$scratch/short"
memory_row "10^6 short distinct names" "$scratch/short"
rm -f "$scratch/short"
make short-names 6000000 > "$scratch/short"
memory_row "6*10^6 short distinct names" "$scratch/short"
rm -f "$scratch/short"
make file-lines > "$scratch/files"
memory_row "10^6 file lines only" "$scratch/files"
rm -f "$scratch/files"
make empty-lines > "$scratch/empty"
memory_row "2^24+2 empty lines" "$scratch/empty"
rm -f "$scratch/empty"
make alternating > "$scratch/alternating"
memory_row "8*10^6 alternating calls" "$scratch/alternating"
rm -f "$scratch/alternating"
if [[ -n ${KERNEL_LIST-} && -f $KERNEL_LIST ]]; then
  memory_row "the kernel's call list" "$KERNEL_LIST"
fi
