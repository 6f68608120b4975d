#!/usr/bin/env bash
# The window program's own two options, --help and --version, answer on standard output and end
# with success where no display can be reached: they are read before Qt looks for one.
# Usage: check-options.sh TALVIKA VERSION
set -uo pipefail

talvika=$1
version=$2
export LC_ALL=C.UTF-8
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# One row: the words, and the first line of the answer.
row() {
    local first=$1
    shift
    local out status=0
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$talvika" "$@" 2>&1) || status=$?
    [ "$status" -eq 0 ] || fail "talvika $*: exit status $status: $out"
    [ "$(head -n 1 <<<"$out")" = "$first" ] || fail "talvika $*: answered \"$(head -n 1 <<<"$out")\""
    local wide
    wide=$(awk 'length($0) > 80' <<<"$out")
    [ -z "$wide" ] || fail "talvika $*: lines wider than 80 columns: $wide"
}

row "talvika (Тальвика текста) $version" --version
row "Usage: talvika [--help | --version]" --help
row "Usage: talvika [--help | --version]" -h
# Qt's own options and other words before it change nothing.
row "talvika (Тальвика текста) $version" -style fusion --version

[ "$failures" -eq 0 ] || exit 1
echo "PASS: talvika answers --help and --version without a display"
