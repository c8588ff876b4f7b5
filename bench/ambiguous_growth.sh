#!/usr/bin/env bash
# Peak memory of the report programs on a list whose ambiguous calls make
# N² pairs: N files c/cNNNNNN.c each define a static f calling g, which N
# files dNNNNNN/g.c in other folders define. Writes a Markdown table on
# standard output.
#
#   bash bench/ambiguous_growth.sh [BIN_DIR] [OLD_BIN_DIR] [N...]
#
# BIN_DIR (default build/bin) holds the programs; OLD_BIN_DIR, when given
# (or "-" for none), adds columns for an older build. N defaults to 4000
# and 16000. Every run is bounded by a timeout (RUN_TIMEOUT, default
# 300 s) and its output goes to /dev/null; the lists are made in a
# scratch folder that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/bin}")
old=${2:--}
[[ $old == - ]] && old= || old=$(realpath "$old")
shift $(($# < 2 ? $# : 2))
sizes=("$@")
((${#sizes[@]})) || sizes=(4000 16000)
limit=${RUN_TIMEOUT:-300}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ambiguous.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

make_list() {  # N
  awk -v n="$1" 'BEGIN {
    print "#calltools located call list 1"
    for (i = 0; i < n; ++i) printf "*c/c%06d.c\nf 1 static\n\tg 2\n", i
    for (i = 0; i < n; ++i) printf "*d%06d/g.c\ng 1\n", i
  }'
}

# peak MiB and seconds of one run, or ">LIMIT" when it timed out
measure() {  # PROGRAM ARGS...
  if /usr/bin/time -o "$scratch/time" -f '%M %e' timeout "$limit" "$@" > /dev/null 2> /dev/null ||
    [[ $? -ne 124 ]]; then
    tail -1 "$scratch/time" | awk '{ printf "%.1f MiB, %.2f s", $1 / 1024, $2 }'
  else
    echo ">$limit s"
  fi
}

echo "| N | list KB | program | peak, time |${old:+ before: peak, time |}"
echo "|---:|---:|---|---:|${old:+---:|}"
# one row: the build's run, and the older build's where there is one
row() {  # N LIST_KB LABEL PROGRAM ARGS...
  local line="| $1 | $2 | \`$3\` | $(measure "$bin/$4" "${@:5}") |"
  [[ -n $old ]] && line+=" $(measure "$old/$4" "${@:5}") |"
  echo "$line"
}

for n in "${sizes[@]}"; do
  list=$scratch/list.$n
  make_list "$n" > "$list"
  kb=$(($(stat -c %s "$list") / 1000))
  row "$n" "$kb" "calledby" calledby "$list"
  row "$n" "$kb" "calldot -r 'f (c/c000000.c)' -d 1" calldot -r 'f (c/c000000.c)' -d 1 "$list"
  row "$n" "$kb" "callnest -u 'g (d000000/g.c)'" callnest -u 'g (d000000/g.c)' "$list"
  row "$n" "$kb" "callnest -u g" callnest -u g "$list"
  rm -f "$list"
done
