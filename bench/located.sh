#!/usr/bin/env bash
# The report programs on the kernel's located call list against the same
# programs on its plain list, and both against LC_ALL=C sort of the plain
# list; paired runs that alternate the two commands (bench/pair_ratio.py),
# and peak memory from /usr/bin/time -v. Prints a Markdown section.
#
#   bash bench/located.sh [BUILD] [PAIRS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
pairs=${2:-5}
bin=$build/bin
corpus=$(bash bench/corpus.sh)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "located.sh: $tool is needed" >&2; exit 1; }
done

# One run of callscan over every file, as one list: the file names go in
# through xargs, whose runs each write a header of their own.
(cd "$corpus/linux" && xargs -a ../c-files.txt "$OLDPWD/$bin/callscan" -m >"$work/plain.list" 2>/dev/null)
(cd "$corpus/linux" && xargs -a ../c-files.txt "$OLDPWD/$bin/callscan" -m -n >"$work/located.list" 2>/dev/null)
# The same with references, where callscan has -r.
if "$bin/callscan" --help 2>/dev/null | grep -q -- ' -r '; then
  (cd "$corpus/linux" && xargs -a ../c-files.txt "$OLDPWD/$bin/callscan" -m -n -r >"$work/refs.list" 2>/dev/null)
fi
plain_mb=$(python3 -c "import os;print('%.1f' % (os.path.getsize('$work/plain.list')/1e6))")
located_mb=$(python3 -c "import os;print('%.1f' % (os.path.getsize('$work/located.list')/1e6))")

ratio() {  # the median ratio and its range of A over B
  python3 bench/pair_ratio.py --pairs "$pairs" --json "$1" "$2" |
    python3 -c 'import json,sys; r=json.load(sys.stdin); print("%.2f (%.2f - %.2f)" % (r["ratio_median"], r["ratio_min"], r["ratio_max"]))'
}
peak_mb() {  # the peak resident size of a command, in MB
  /usr/bin/time -f '%M' bash -c "$1" 2>&1 >/dev/null | tail -1 | awk '{printf "%.1f", $1 / 1024}'
}

echo "## Report programs on the located kernel list"
echo
echo "The kernel's \`.c\` files through \`callscan -m\` (plain list, $plain_mb MB) and \`callscan -m -n\`"
echo "(located list, $located_mb MB). Each ratio is the median of $pairs paired runs that alternate"
echo "the two commands, with the lowest and highest; memory is the peak resident size."
echo
echo "| program | located / plain | located / sort of the plain list | peak MB located | located peak / located list |"
echo "|---|---|---|---|---|"
sort="LC_ALL=C sort $work/plain.list >/dev/null"
for program in "filexref" "filexref -d" "calledby" "callnest -s" "calldot" "callview"; do
  located="$bin/$program $work/located.list >/dev/null 2>&1"
  plain="$bin/$program $work/plain.list >/dev/null 2>&1"
  peak=$(peak_mb "$located")
  per_byte=$(python3 -c "print('%.2f' % ($peak / $located_mb))")
  echo "| \`$program\` | $(ratio "$located" "$plain") | $(ratio "$located" "$sort") | $peak | $per_byte |"
done

[[ -f $work/refs.list ]] || exit 0
refs_mb=$(python3 -c "import os;print('%.1f' % (os.path.getsize('$work/refs.list')/1e6))")
echo
echo "With references (\`callscan -m -n -r\`, $refs_mb MB, the names used as values as reference lines)"
echo "against the located list without them:"
echo
echo "| program | with references / without | peak MB with references | peak MB without |"
echo "|---|---|---|---|"
for program in "filexref" "calledby" "callnest -s" "calldot" "callview" "callsites kmalloc"; do
  with="$bin/$program $work/refs.list >/dev/null 2>&1"
  without="$bin/$program $work/located.list >/dev/null 2>&1"
  echo "| \`$program\` | $(ratio "$with" "$without") | $(peak_mb "$with") | $(peak_mb "$without") |"
done
