#!/usr/bin/env bash
# Links that follow #include on a tree of many programs: the share of
# calledby's caller entries marked (ambiguous) without and with the include
# lines of callscan -l, and what -l costs callscan -m -n -r and calledby.
# Paired runs that alternate the two commands (bench/pair_ratio.py); prints
# a Markdown section.
#
#   bash bench/include_links.sh TREE [BUILD] [PAIRS]
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$1
build=${2:-build}
pairs=${3:-11}
bin=$PWD/$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$(dirname "$tree")" && "$bin/callscan" -m -n -r -R "$(basename "$tree")" >"$work/plain.list" &&
  "$bin/callscan" -m -n -r -l -R "$(basename "$tree")" >"$work/includes.list")

share() {  # caller entries, ambiguous ones and their share
  "$bin/calledby" "$1" |
    awk '/^\t/ { n++; if (/\t\(ambiguous\)(\t|$)/) a++ } END { printf "%d | %d | %.1f%%", n, a, 100 * a / n }'
}
pair() {  # the median times of A and B, and the median ratio B / A
  python3 bench/pair_ratio.py --pairs "$pairs" --cwd "$(dirname "$tree")" --json "$2 >/dev/null" "$1 >/dev/null" |
    python3 -c 'import json,sys; r=json.load(sys.stdin); print("%.3f | %.3f | %.2f" % (r["b_median_s"], r["a_median_s"], r["ratio_median"]))'
}

echo "## Links that follow #include: $(basename "$tree")"
echo
echo "| list | caller entries | ambiguous | share |"
echo "|---|---|---|---|"
echo "| \`callscan -m -n -r -R\` | $(share "$work/plain.list") |"
echo "| \`callscan -m -n -r -l -R\` | $(share "$work/includes.list") |"
echo
echo "Medians of $pairs paired runs (s), and of the ratio with -l to without."
echo
echo "| command | without -l | with -l | ratio |"
echo "|---|---|---|---|"
name=$(basename "$tree")
echo "| callscan -m -n -r -R | $(pair "$bin/callscan -m -n -r -R $name" "$bin/callscan -m -n -r -l -R $name") |"
echo "| calledby | $(pair "$bin/calledby $work/plain.list" "$bin/calledby $work/includes.list") |"
