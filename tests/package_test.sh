#!/bin/sh
# Builds the Debian package into a fresh folder and checks that it puts
# every program on the PATH and its manual page under man.
# Arguments: cpack, CPack configuration, programs...
# Exit status 77 (skipped) where the Debian tools are missing.
set -eu
cpack=$1 config=$2
shift 2

command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb is missing"; exit 77; }
command -v dpkg-shlibdeps >/dev/null 2>&1 || { echo "dpkg-shlibdeps is missing"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cpack" -G DEB --config "$config" -B "$work" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  exit 1
}
package=$(ls "$work"/*.deb)
dpkg-deb --contents "$package" >"$work/contents"
for program in "$@"; do
  grep -q " \./usr/bin/$program\$" "$work/contents" || { echo "FAIL: usr/bin/$program missing"; exit 1; }
  grep -q " \./usr/share/man/man1/$program\.1" "$work/contents" || { echo "FAIL: $program.1 missing"; exit 1; }
  grep -q " \./usr/share/bash-completion/completions/$program\$" "$work/contents" ||
    { echo "FAIL: completion of $program missing"; exit 1; }
done
dpkg-deb --field "$package" Package Version Depends
echo "package $(basename "$package") holds: $*"
