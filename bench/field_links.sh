#!/usr/bin/env bash
# How far calls through fields are linked on a tree of C sources, and what
# the field records cost the scan: runs of callscan -m -n and
# callscan -m -n -f on one thread, alternating, and their medians.
# Usage: bench/field_links.sh BUILD-DIR TREE [PAIRS]
set -euo pipefail
build=$1
tree=$2
pairs=${3:-11}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
here=$(cd "$(dirname "$0")" && pwd)

"${CXX:-c++}" -O2 -std=c++20 -I"$here/.." -o "$scratch/field_links" "$here/field_links.cpp" \
  "$build/common/libcommon.a" -pthread
"$build/bin/callscan" -j 1 -m -n -f -R "$tree" >"$scratch/list"
"$scratch/field_links" "$scratch/list"

python3 - "$build/bin/callscan" "$tree" "$pairs" <<'PY'
import statistics, subprocess, sys, time
callscan, tree, pairs = sys.argv[1], sys.argv[2], int(sys.argv[3])
commands = {"-m -n": [callscan, "-j", "1", "-m", "-n", "-R", tree],
            "-m -n -f": [callscan, "-j", "1", "-m", "-n", "-f", "-R", tree]}
times = {name: [] for name in commands}
for _ in range(pairs):
    for name, command in commands.items():
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        times[name].append(time.perf_counter() - start)
plain, fields = (statistics.median(times[name]) for name in commands)
print(f"callscan -m -n: {plain:.3f} s, with -f: {fields:.3f} s (medians of {pairs} alternating pairs), "
      f"ratio {fields / plain:.2f}")
PY
