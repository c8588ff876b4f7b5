#!/usr/bin/env bash
# Runs the benchmark suite and rewrites bench/RESULTS.md.
#
#   bash bench/run.sh           the full suite: the kernel corpus, the
#                               synthetic series at 1x, 2x, 4x and 8x and
#                               callview's page in headless Chromium
#   bash bench/run.sh --quick   small synthetic sizes, one run each, no
#                               kernel, no targets checked; writes
#                               BUILD/bench-quick/RESULTS.md (CI runs it)
#
# BUILD_DIR (default build) is the build folder; it is configured as a
# Release build and built first.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=
case "${1-}" in
  --quick) quick=--quick ;;
  "") ;;
  *) echo "usage: bash bench/run.sh [--quick]" >&2; exit 2 ;;
esac

build=${BUILD_DIR:-build}
cache=${CALLTOOLS_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/calltools-bench}
export CALLTOOLS_BENCH_CACHE=$cache

# Tools: installed from Debian's packages when missing (apt-get update once).
updated=
install_missing() {  # COMMAND PACKAGE
  if ! command -v "$1" >/dev/null 2>&1; then
    if [[ -z $updated ]]; then
      apt-get update >&2
      updated=yes
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y "$2" >&2
  fi
}
install_missing hyperfine hyperfine
install_missing /usr/bin/time time
if [[ -z $quick ]]; then
  install_missing cflow cflow
  install_missing chromium chromium
  install_missing node nodejs
  install_missing npm npm
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

if [[ -n $quick ]]; then
  data=$(mktemp -d)
  trap 'rm -rf "$data"' EXIT
  python3 bench/bench.py --quick --build "$build" --data "$data" --out "$build/bench-quick/RESULTS.md"
else
  corpus=$(bash bench/corpus.sh)
  python3 bench/bench.py --build "$build" --corpus "$corpus" --data "$cache/data" --out bench/RESULTS.md
  # callview's page for the kernel's call list in headless Chromium.
  node bench/callview_browser.mjs --build "$build" --list "$cache/data/kernel-calls.txt" --out bench/RESULTS.md
fi
