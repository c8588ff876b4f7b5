#!/usr/bin/env bash
# How far calls through fields are linked on a tree of C sources, and what
# the field records cost the scan: paired runs of callscan -m -n and
# callscan -m -n -f, alternating, one thread, medians.
# Usage: bench/field_links.sh BUILD-DIR TREE [RUNS]
set -euo pipefail
build=$1
tree=$2
runs=${3:-7}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
here=$(cd "$(dirname "$0")" && pwd)

"${CXX:-c++}" -O2 -std=c++20 -I"$here/.." -o "$scratch/field_links" "$here/field_links.cpp" \
  "$build/common/libcommon.a" -pthread
"$build/bin/callscan" -m -n -f -R "$tree" >"$scratch/list"
"$scratch/field_links" "$scratch/list"

hyperfine --runs "$runs" --warmup 1 -N --export-json "$scratch/times.json" \
  "$build/bin/callscan -j 1 -m -n -R $tree" "$build/bin/callscan -j 1 -m -n -f -R $tree" >/dev/null
python3 - "$scratch/times.json" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
plain, fields = (statistics.median(r["times"]) for r in results)
print(f"callscan -m -n: {plain:.3f} s, with -f: {fields:.3f} s, ratio {fields / plain:.2f}")
PY
