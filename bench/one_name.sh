#!/usr/bin/env bash
# A question about one name on the kernel's located call list: callsites
# NAME, -d NAME and -c NAME against grep of the name over the same list
# (the floor: one pass over the bytes), and against the same questions to
# another build when one is given. Paired runs that alternate the two
# commands (bench/pair_ratio.py); prints a Markdown section.
#
#   bash bench/one_name.sh [BUILD] [PAIRS] [OLD_BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
pairs=${2:-9}
old=${3:-}
corpus=$(bash bench/corpus.sh)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
list=$work/located.list
(cd "$corpus/linux" && xargs -a ../c-files.txt "$OLDPWD/$build/bin/callscan" -m -n >"$list" 2>/dev/null)
list_mb=$(python3 -c "import os;print('%.1f' % (os.path.getsize('$list')/1e6))")

pair() {  # the median times of A and B, and the median ratio A / B
  python3 bench/pair_ratio.py --pairs "$pairs" --json "$1" "$2" |
    python3 -c 'import json,sys; r=json.load(sys.stdin); print("%.3f | %.3f | %.2f" % (r["a_median_s"], r["b_median_s"], r["ratio_median"]))'
}

echo "## One name on the located kernel list"
echo
echo "The kernel's \`.c\` files through \`callscan -m -n\` ($list_mb MB). Medians of $pairs paired runs"
echo "that alternate the two commands; target: at most 0.15 s for \`callsites NAME\` and \`callsites -d NAME\`."
echo
against=grep
[[ -n $old ]] && against="the other build"
echo "| question | seconds | seconds, $against | ratio |"
echo "|---|---|---|---|"
for question in "kmalloc" "-d kmalloc" "-c kmalloc" "mutex_lock" "-d mutex_lock"; do
  name=${question##* }
  new="$build/bin/callsites $question $list >/dev/null"
  if [[ -n $old ]]; then
    other="$old/bin/callsites $question $list >/dev/null"
  else
    # Not into /dev/null, where grep stops at the first match.
    other="grep -c -- $name $list >$work/grep.out"
  fi
  echo "| \`callsites $question\` | $(pair "$new" "$other") |"
done
