#!/usr/bin/env bash
# Builds the benchmarks in Release (preset "bench", in build/bench), runs them and prints the
# table: each command against the cost of moving its file's bytes, the window against the core
# commands, and peak memory. With --quick the 16 MiB text is left out.
# The 16 MiB text makes BMP files of 816 MiB; the run needs about 4 GiB free in build/bench.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/ensure-packages.sh "${build_packages[@]}" libbenchmark-dev python3

sizes='40|1024|1048576|4194304|16777215'
windowSizes='503|16384|1000000|1048576|4194304'
if [ "${1:-}" = "--quick" ]; then
    sizes='40|1024|1048576'
    windowSizes='503'
fi

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)"

results=build/bench/results
rm -rf "$results"
mkdir -p "$results"
# Not build/bench/files, which is the build folder of the files layer.
export TALVIKA_BENCH_FOLDER="$PWD/build/bench/carriers"
mkdir -p "$TALVIKA_BENCH_FOLDER"
trap 'rm -rf "$TALVIKA_BENCH_FOLDER"' EXIT
free=$(df --output=avail -B1 "$TALVIKA_BENCH_FOLDER" | tail -1)
if [ "$free" -lt $((4 * 1024 * 1024 * 1024)) ] && [ "${1:-}" != "--quick" ]; then
    echo "The 16 MiB text needs about 4 GiB free in $TALVIKA_BENCH_FOLDER" >&2
    exit 1
fi

bench=build/bench/bin
"$bench/carrier_bench" --benchmark_filter="/($sizes)/" \
    --benchmark_out="$results/carrier.json" --benchmark_out_format=json
"$bench/files_bench" --benchmark_out="$results/files.json" --benchmark_out_format=json
if [ -x "$bench/window_bench" ]; then
    export QT_QPA_PLATFORM=offscreen
    "$bench/window_bench" --benchmark_filter="/($windowSizes)/" \
        --benchmark_out="$results/window.json" --benchmark_out_format=json
    # In a process of its own, so that its peak memory is the 16 MiB text's alone; and a second
    # decode into a window that holds a carrier in one more, for its peak alone.
    if [ "${1:-}" != "--quick" ]; then
        "$bench/window_bench" --benchmark_filter='^window_(encode|decode|key|paste)(_unbroken|_decoded_[a-z]+)?/16777215/' \
            --benchmark_out="$results/window-16.json" --benchmark_out_format=json
        "$bench/window_bench" --benchmark_filter='^window_decode_again/16777215/' \
            --benchmark_out="$results/window-16-again.json" --benchmark_out_format=json
        # The longest decode in three shapes from a carrier two rows high, beside talvika-cli.
        "$bench/long_decode_bench" --benchmark_out="$results/long-decode.json" --benchmark_out_format=json
    fi
fi

if [ -x "$bench/startup_bench" ]; then
    # The window's start-up against a plain widget, each the median of ten processes.
    "$bench/startup_bench" > "$results/startup.md"
fi
if [ -x "$bench/accessible_bench" ]; then
    # A screen reader's questions, in microseconds, printed as Google Benchmark prints them.
    "$bench/accessible_bench" --benchmark_out="$results/accessible.txt" --benchmark_out_format=console
fi
# The same questions over the AT-SPI bus, of the window under Xvfb in a D-Bus session of its own;
# where Xvfb, xclip, xdotool, at-spi2-core or python3-gi with Atspi are missing, it says so and
# is skipped.
if ! bench/atspi-lookups.py "$bench/talvika" | tee "$results/atspi.txt"; then
    echo "A screen reader's question over AT-SPI took longer than 50 ms" >&2
fi

echo
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
python3 bench/table.py "$results"/*.json
