#!/usr/bin/env bash
# Runs every fuzzer for a bounded time, seeded from the project's copies of the BMP and PNG suites,
# JPEG pictures that cjpeg makes from the BMP suite, and the hostile-file tables, and fails on any
# crash, sanitizer report, leak, timeout or allocation past the memory limit.
# Usage: scripts/fuzz.sh [BUILD_FOLDER]; TALVIKA_FUZZ_SECONDS sets the time per fuzzer.
# The fuzzers run side by side, each on a quarter of the cores. What they find stays in
# BUILD_FOLDER/fuzzing/artifacts; their corpora grow from run to run in BUILD_FOLDER/fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
seconds=${TALVIKA_FUZZ_SECONDS:-60}
suite=tests/data/bmpsuite
pngsuite=tests/data/pngsuite
work=$build/fuzzing
workers=$(( $(nproc) / 4 > 1 ? $(nproc) / 4 : 1 ))

rm -rf "$work/seeds" "$work/jpeg-seeds" "$work/logs" "$work/artifacts"
mkdir -p "$work/seeds" "$work/logs" "$work/artifacts"
"$build/bin/talvika-fuzz-seeds" "$work/seeds"
mkdir -p "$work/jpeg-seeds"
for options in "-quality 90" "-progressive" "-grayscale" "-arithmetic" "-restart 1 -sample 1x1"; do
    for picture in rgb24 pal8 rgb32; do
        cjpeg $options -outfile "$work/jpeg-seeds/$picture${options// /}.jpg" "$suite/g/$picture.bmp"
    done
done

# The round-trip fuzzer saves and loads real files. They go to a RAM disk where there is one, and
# go away with it here: fuzzing jobs that are stopped at the time limit cannot clean up.
scratch=$(mktemp -d /dev/shm/talvika-fuzz.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch

# A file takes well under a second; the time limit leaves room for the sanitizers. No input of
# 64 KiB may make the reader allocate more than 128 MiB at once: it refuses pictures out of
# proportion to their file. The PNG differential fuzzer takes inputs of up to 2 MiB, so that its
# pixel chunks can be larger than the row stream's piece of 256 KiB.
options=(-max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -malloc_limit_mb=128 -print_final_stats=1)
if [ "$workers" -gt 1 ]; then
    # Without these a forking fuzzer counts timeouts, memory overruns and crashes and goes on.
    options+=(-fork="$workers" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
fi

pids=()
fuzzers=(fuzz_bmp_reader fuzz_round_trip fuzz_picture_reader fuzz_png_differential)
for fuzzer in "${fuzzers[@]}"; do
    mkdir -p "$work/corpus/$fuzzer"
    length=65536
    if [ "$fuzzer" = fuzz_picture_reader ]; then
        seeds=("$work/seeds" "$work/jpeg-seeds" "$pngsuite")
    elif [ "$fuzzer" = fuzz_png_differential ]; then
        seeds=("$work/seeds" "$pngsuite")
        length=$((2 << 20))
    else
        seeds=("$work/seeds" "$suite/g" "$suite/q" "$suite/b")
    fi
    "$build/bin/$fuzzer" "${options[@]}" -max_len="$length" -artifact_prefix="$work/artifacts/$fuzzer-" \
        "$work/corpus/$fuzzer" "${seeds[@]}" >"$work/logs/$fuzzer.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!fuzzers[@]}"; do
    fuzzer=${fuzzers[$i]}
    if wait "${pids[$i]}"; then
        echo "$fuzzer: $(grep -E '^#[0-9]+' "$work/logs/$fuzzer.log" | tail -n 1)"
    else
        failed=1
        echo "$fuzzer FAILED; its log, $work/logs/$fuzzer.log, ends:" >&2
        tail -n 40 "$work/logs/$fuzzer.log" >&2
        ls -1 "$work/artifacts" >&2
    fi
done
exit "$failed"
