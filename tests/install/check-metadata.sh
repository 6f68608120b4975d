#!/usr/bin/env bash
# Validates the AppStream metadata as a software centre's tools do, pedantic hints included, and
# checks that its newest release is the project's version.
# Usage: check-metadata.sh METAINFO VERSION
set -euo pipefail

metainfo=$1
version=$2
export LC_ALL=C.UTF-8

report=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || {
    echo "FAIL: appstreamcli validate: $report" >&2
    exit 1
}
# Any issue, even a pedantic hint, is listed on a line of its own before the verdict.
if [ "$report" != "✔ Validation was successful." ]; then
    echo "FAIL: appstreamcli validate reports issues: $report" >&2
    exit 1
fi
newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | cut -d '"' -f 2)
if [ "$newest" != "$version" ]; then
    echo "FAIL: the newest release in the metadata is \"$newest\", not the project's $version" >&2
    exit 1
fi
echo "PASS: the metadata is valid and names release $version"
