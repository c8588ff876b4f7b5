#!/usr/bin/env bash
# The report programs of two builds on the kernel's plain call list, paired
# runs that alternate them (bench/pair_ratio.py): new / old, so that a
# change to shared code shows what it costs the plain path. Prints a
# Markdown table.
#
#   bash bench/plain_against.sh NEW_BUILD OLD_BUILD [PAIRS]
set -euo pipefail
cd "$(dirname "$0")/.."
new=$1
old=$2
pairs=${3:-7}
corpus=$(bash bench/corpus.sh)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$corpus/linux" && xargs -a ../c-files.txt "$OLDPWD/$new/bin/callscan" -m >"$work/plain.list" 2>/dev/null)
echo "| program | new / old, plain kernel list (median, lowest - highest of $pairs pairs) |"
echo "|---|---|"
for program in "filexref" "filexref -d" "calledby" "callnest -s" "calldot" "callview"; do
  a="$new/bin/$program $work/plain.list >/dev/null 2>&1"
  b="$old/bin/$program $work/plain.list >/dev/null 2>&1"
  python3 bench/pair_ratio.py --pairs "$pairs" --json "$a" "$b" |
    python3 -c 'import json,sys; r=json.load(sys.stdin); print("| `'"$program"'` | %.3f (%.3f - %.3f) |" % (r["ratio_median"], r["ratio_min"], r["ratio_max"]))'
done
