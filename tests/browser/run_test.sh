#!/bin/sh
# Runs the browser test of callview's page with node, or reports itself
# skipped where there is no node.
# Arguments: the build folder, the source folder.
command -v node >/dev/null 2>&1 || { echo "skipped: no node to run the browser test with"; exit 77; }
build=$1 source=$2
exec node "$source/tests/browser/callview.test.mjs" --bin "$build/bin" --source "$source" --work "$build/browser"
