#!/usr/bin/env bash
# Packs the build with cpack and checks the archive: unpacked into an empty folder it holds exactly
# the files, links and folders that `cmake --install` puts under a prefix, with no folder of its
# own around them, so that it unpacks into ~/.local as an install. Its programs carry no symbols
# and no debugging information, and the unpacked talvika-cli runs through its link. Every entry
# is owned by root, whoever packs it, and packing again a second later gives the same bytes.
# Usage: check-archive.sh BUILD_DIR
set -euo pipefail

build_dir=$(realpath "$1")
export LC_ALL=C.UTF-8
programdir=$(sed -n 's/^TALVIKA_INSTALL_PROGRAMDIR:[A-Z]*=//p' "$build_dir/CMakeCache.txt")

top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
cmake --install "$build_dir" --prefix "$top/installed" >/dev/null
(cd "$top" && cpack --config "$build_dir/CPackConfig.cmake" -B "$top/package" >/dev/null)
archives=("$top"/package/*.tar.gz)
[ ${#archives[@]} -eq 1 ] || { echo "FAIL: cpack made ${archives[*]}" >&2; exit 1; }
mkdir "$top/unpacked"
tar -xzf "${archives[0]}" -C "$top/unpacked"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Each entry by its kind, its path and, for a link, what it points to.
listing() {
    (cd "$1" && find . -mindepth 1 -printf '%y %p %l\n' | sort)
}
if ! diff <(listing "$top/installed") <(listing "$top/unpacked") >"$top/diff"; then
    fail "the archive differs from the install (< install, > archive): $(cat "$top/diff")"
fi
for program in "$top"/unpacked/"$programdir"/talvika*; do
    if readelf -S "$program" | grep -Eq '\.symtab|\.debug_'; then
        fail "$(basename "$program") in the archive is not stripped"
    fi
done
owners=$(tar --numeric-owner -tvzf "${archives[0]}" | awk '{ print $2 }' | sort -u)
[ "$owners" = 0/0 ] || fail "the archive's entries are owned by $owners, not by root (0/0)"
first=$(sha256sum <"${archives[0]}")
sleep 1
(cd "$top" && cpack --config "$build_dir/CPackConfig.cmake" -B "$top/package" >/dev/null)
[ "$(sha256sum <"${archives[0]}")" = "$first" ] || fail "a second cpack a second later gave another archive"
version=$("$top/unpacked/bin/talvika-cli" --version | head -n 1) || fail "the unpacked talvika-cli does not run"
[[ $version == "talvika-cli "* ]] || fail "the unpacked talvika-cli --version says \"$version\""

[ "$failures" -eq 0 ] || exit 1
echo "PASS: the archive unpacks as the install, with stripped programs, owned by root, reproducibly"
