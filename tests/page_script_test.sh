#!/bin/sh
# Checks that node reads each of callview's page scripts as JavaScript
# (node --check: the syntax, nothing run).
# Arguments: the scripts.
command -v node >/dev/null 2>&1 || { echo "no node: skipped"; exit 77; }
for script in "$@"; do
  node --check "$script" || { echo "not JavaScript that node reads: $script"; exit 1; }
done
echo "$# scripts read"
