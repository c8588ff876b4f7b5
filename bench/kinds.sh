#!/usr/bin/env bash
# What macros, references (-r) and a configuration header (-c) cost
# callscan -m -n on the kernel's .c files, on one thread: paired runs that
# alternate two commands (bench/pair_ratio.py), medians with the lowest and
# highest ratio; and the lines each adds. The configuration is the kernel's
# own include/generated/autoconf.h for x86_64 defconfig, made in a scratch
# build folder (the source tree is not written to), or the header given.
# A second binary (BASE, e.g. one built from main) gives the cost of the
# macros, which -m -n always writes. Prints a Markdown section.
#
#   bash bench/kinds.sh [BUILD] [PAIRS] [BASE] [AUTOCONF]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
pairs=${2:-5}
base=${3:-}
config=${4:-}
new=$PWD/$build/bin/callscan
corpus=$(bash bench/corpus.sh)
linux=$corpus/linux
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ -z $config ]]; then
  (cd "$linux" && make -s O="$work/kbuild" ARCH=x86_64 defconfig >/dev/null &&
    make -s O="$work/kbuild" ARCH=x86_64 syncconfig >/dev/null)
  config=$work/kbuild/include/generated/autoconf.h
fi

files="xargs -a ../c-files.txt"
ratio() {  # the median ratio and its range of A over B
  python3 bench/pair_ratio.py --pairs "$pairs" --cwd "$linux" --json "$1" "$2" |
    python3 -c 'import json,sys; r=json.load(sys.stdin); print("%.3f (%.3f - %.3f) | %.2f s" % (r["ratio_median"], r["ratio_min"], r["ratio_max"], r["a_median_s"]))'
}
lines() { (cd "$linux" && $files "$new" "$@" -j1 2>/dev/null | wc -l); }

plain="$files $new -m -n -j1 >/dev/null"
echo "## callscan -m -n: macros, references and a configuration"
echo
echo "The kernel's \`.c\` files, one thread; each ratio is the median of $pairs paired runs against"
echo "\`callscan -m -n\` of this build (lowest and highest in brackets), then the median time."
echo "Configuration: $(grep -c '^#define' "$config") macros of x86_64 defconfig's autoconf.h."
echo
echo "| run | lines | / callscan -m -n | time |"
echo "|---|---|---|---|"
echo "| \`-m -n\` | $(lines -m -n) | 1 | |"
echo "| \`-m -n -r\` | $(lines -m -n -r) | $(ratio "$files $new -m -n -r -j1 >/dev/null" "$plain") |"
echo "| \`-m -n -c autoconf.h\` | $(lines -m -n -c "$config") | $(ratio "$files $new -m -n -c $config -j1 >/dev/null" "$plain") |"
echo "| \`-m -n -r -c autoconf.h\` | $(lines -m -n -r -c "$config") | $(ratio "$files $new -m -n -r -c $config -j1 >/dev/null" "$plain") |"
if [[ -n $base ]]; then
  echo
  echo "Against \`$base\` (no macros): \`-m -n\` $(ratio "$plain" "$files $base -m -n -j1 >/dev/null");"
  echo "\`-m -n -c\` $(ratio "$files $new -m -n -c $config -j1 >/dev/null" "$files $base -m -n -j1 >/dev/null");"
  echo "\`-m\` (which writes no macros) $(ratio "$files $new -m -j1 >/dev/null" "$files $base -m -j1 >/dev/null")."
fi
