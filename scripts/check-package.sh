#!/usr/bin/env bash
# Builds the Debian package from a copy of the committed tree (git archive of HEAD) in
# build/package/, since dpkg-buildpackage writes the package into the folder above the tree it
# builds; the build runs the package's tests. Then lintian must find nothing to say, pedantic
# notes included, and hardening-check must find both programs hardened.
# Usage: scripts/check-package.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}

top=build/package
rm -rf "$top"
mkdir -p "$top/talvika"
git archive HEAD | tar -x -C "$top/talvika"
if ! (cd "$top/talvika" && dpkg-buildpackage -us -uc -b -j"$jobs") >"$top/build.log" 2>&1; then
    tail -n 60 "$top/build.log" >&2
    echo "dpkg-buildpackage failed; its whole log is $top/build.log" >&2
    exit 1
fi
grep -E '^[0-9]+% tests passed' "$top/build.log"

lintian --pedantic --fail-on error,warning,info,pedantic --tag-display-limit 0 "$top"/talvika_*_"$(dpkg --print-architecture)".changes

dpkg-deb -x "$top"/talvika_*_"$(dpkg --print-architecture)".deb "$top/unpacked"
hardening-check --nocfprotection "$top"/unpacked/usr/bin/talvika "$top"/unpacked/usr/bin/talvika-cli
echo "PASS: the package builds, passes its tests and lintian, and its programs are hardened"
