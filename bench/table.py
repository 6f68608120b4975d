#!/usr/bin/env python3
"""Prints the benchmark results of carrier_bench and window_bench (JSON files) as Markdown tables:
each command's time against its floor, the window against the core command, and peak memory."""
import json
import sys

MIB = 1024 * 1024


def load(paths):
    results = {}
    for path in paths:
        with open(path) as f:
            for run in json.load(f)["benchmarks"]:
                if run.get("run_type", "iteration") != "iteration":
                    continue
                name, size = run["name"].split("/")[:2]
                results[(name, int(size))] = run
    return results


def millis(run):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run["time_unit"]]
    return run["real_time"] * scale


def signed(value):
    return f"{'+' if value >= 0 else '−'} {abs(value):.1f}"


def size_name(size):
    if size >= MIB:
        return f"{(size + 1) // MIB} MiB" + (" − 1 B" if size % MIB else "")
    if size >= 1024:
        return f"{size // 1024} KiB"
    return f"{size} B"


def file_size(size):
    return f"{size / MIB:.0f} MiB" if size >= MIB else f"{size / 1024:.0f} KiB"


def main():
    results = load(sys.argv[1:])
    sizes = sorted({size for (name, size) in results
                    if not name.startswith(("photo_", "huge_", "pipe_", "folder_", "jpeg_", "shape_"))})

    print("| text | file | measure | time (ms) | floor (ms) | × floor | huge-page floor (ms) | × huge-page floor |")
    print("|---|---:|---|---:|---:|---:|---:|---:|")
    for size in sizes:
        for name, floor in (("encode_save", "save_floor"), ("cli_encode", "save_floor"),
                            ("load_decode", "load_floor"), ("cli_decode", "load_floor")):
            run, base = results.get((name, size)), results.get((floor, size))
            if not run or not base:
                continue
            huge = results.get((floor + "_huge", size))
            huge_cells = f"{millis(huge):.2f} | {millis(run) / millis(huge):.2f}" if huge else "— | —"
            print(f"| {size_name(size)} | {file_size(run['file_bytes'])} | {name} | {millis(run):.2f} | "
                  f"{millis(base):.2f} | {millis(run) / millis(base):.2f} | {huge_cells} |")

    large = [(name, run) for (name, size), run in sorted(results.items()) if name.startswith(("photo_", "huge_"))]
    if large:
        print()
        print("| text | picture | measure | time (ms) | whole-file read (ms) | peak RSS (MiB) |")
        print("|---|---:|---|---:|---:|---:|")
        floor = results.get(("photo_load_floor", 40))
        for name, run in large:
            if name.endswith("_floor"):
                continue
            floor_ms = f"{millis(floor):.2f}" if floor and name.startswith("photo_") else "—"
            # --version reads no picture, and is here as the cost of a process alone.
            picture = file_size(run["file_bytes"]) if "file_bytes" in run else "—"
            peak = f"{run['peak_rss_bytes'] / MIB:.1f}" if "peak_rss_bytes" in run else "—"
            print(f"| {size_name(int(run['text_bytes']))} | {picture} | {name} | "
                  f"{millis(run):.2f} | {floor_ms} | {peak} |")

    # A picture through a pipe against a pipe copy of it plus the decode by name, and a save in
    # a folder of 100,000 files against the same save in an empty folder.
    pipe_sizes = sorted(size for (name, size) in results if name == "pipe_decode")
    if pipe_sizes:
        print()
        print("| text | picture | pipe decode (ms) | pipe copy (ms) | decode by name (ms) | × copy + by name |")
        print("|---|---:|---:|---:|---:|---:|")
        for size in pipe_sizes:
            run = results[("pipe_decode", size)]
            copy, by_name = results.get(("pipe_copy", size)), results.get(("pipe_name_decode", size))
            if not copy or not by_name:
                continue
            floor = millis(copy) + millis(by_name)
            print(f"| {size_name(size)} | {file_size(run['file_bytes'])} | {millis(run):.1f} | {millis(copy):.1f} | "
                  f"{millis(by_name):.1f} | {millis(run) / floor:.2f} |")
    crowded, empty = results.get(("folder_crowded_save", 1024)), results.get(("folder_empty_save", 1024))
    if crowded and empty:
        print()
        print("| text | save in 100,000 files (ms) | save in an empty folder (ms) | × empty folder |")
        print("|---|---:|---:|---:|")
        print(f"| 1 KiB | {millis(crowded):.3f} | {millis(empty):.3f} | {millis(crowded) / millis(empty):.2f} |")

    # The command-line decode against the least that reading the text's pixels costs.
    row_rows = [size for (name, size) in sorted(results) if name == "row_read_floor" and ("cli_decode", size) in results]
    if row_rows:
        print()
        print("| text | measure | time (ms) | row-read floor (ms) | × floor | output-write floor (ms) "
              "| × both floors | peak RSS (MiB) |")
        print("|---|---|---:|---:|---:|---:|---:|---:|")
        for size in row_rows:
            floor = results[("row_read_floor", size)]
            output = results.get(("output_write_floor", size))
            # Into the file the last run printed, and into a new file.
            for name in ("cli_decode", "cli_decode_new_file"):
                run = results.get((name, size))
                if not run:
                    continue
                both = (f"{millis(output):.1f} | {millis(run) / (millis(floor) + millis(output)):.2f}"
                        if output else "— | —")
                print(f"| {size_name(size)} | {name} | {millis(run):.1f} | {millis(floor):.1f} | "
                      f"{millis(run) / millis(floor):.2f} | {both} | {run['peak_rss_bytes'] / MIB:.1f} |")

    # JPEG covers: a file of many scans refused, and photographs that pass.
    jpeg_rows = [(name, run) for (name, size), run in sorted(results.items()) if name.startswith("jpeg_")]
    if jpeg_rows:
        print()
        print("| cover | file (MiB) | measure | time (ms) | peak RSS (MiB) |")
        print("|---|---:|---|---:|---:|")
        for name, run in jpeg_rows:
            peak = f"{run['peak_rss_bytes'] / MIB:.0f}" if "peak_rss_bytes" in run else "—"
            print(f"| {name.removeprefix('jpeg_').removesuffix('_cli_encode')} | {run['file_bytes'] / MIB:.1f} | "
                  f"cli_encode | {millis(run):.1f} | {peak} |")

    # PNG carriers against BMP carriers of the same text, in the same run.
    png_rows = [size for (name, size) in sorted(results) if name == "png_encode_save"]
    if png_rows:
        print()
        print("| text | measure | BMP (ms) | PNG (ms) | × BMP | BMP file (MiB) | PNG file (MiB) | × BMP file |")
        print("|---|---|---:|---:|---:|---:|---:|---:|")
        for size in png_rows:
            for measure in ("encode_save", "cli_decode"):
                bmp, png = results.get(("bmp_" + measure, size)), results.get(("png_" + measure, size))
                if not bmp or not png:
                    continue
                print(f"| {size_name(size)} | {measure} | {millis(bmp):.1f} | {millis(png):.1f} | "
                      f"{millis(png) / millis(bmp):.2f} | {bmp['file_bytes'] / MIB:.1f} | "
                      f"{png['png_file_bytes'] / MIB:.2f} | {png['png_file_bytes'] / bmp['file_bytes']:.3f} |")

    # The PNG carrier's targets on the longest text: decode against the BMP decode (median of nine
    # runs, and the peak), the PNG save against libpng's writing the same rows, encode's memory.
    bmp_median = next((run for (name, size), run in results.items() if name == "bmp_cli_decode_median"), None)
    png_median = next((run for (name, size), run in results.items() if name == "png_cli_decode_median"), None)
    if bmp_median and png_median:
        print()
        print("| text | measure | BMP | PNG | × BMP or + BMP |")
        print("|---|---|---:|---:|---:|")
        size = size_name(int(png_median["text_bytes"]))
        print(f"| {size} | cli_decode, median of 9 (ms) | {bmp_median['median_ms']:.1f} | "
              f"{png_median['median_ms']:.1f} | × {png_median['median_ms'] / bmp_median['median_ms']:.2f} |")
        print(f"| {size} | cli_decode, peak RSS (MiB) | {bmp_median['peak_rss_bytes'] / MIB:.1f} | "
              f"{png_median['peak_rss_bytes'] / MIB:.1f} | "
              f"{signed((png_median['peak_rss_bytes'] - bmp_median['peak_rss_bytes']) / MIB)} |")
        # The same text's carrier as RGB, as encode writes one whose colours fit no palette.
        rgb_median = next((run for (name, _), run in results.items() if name == "png_rgb_cli_decode_median"), None)
        if rgb_median:
            print(f"| {size}, RGB carrier | cli_decode, median of 9 (ms) | {bmp_median['median_ms']:.1f} | "
                  f"{rgb_median['median_ms']:.1f} | × {rgb_median['median_ms'] / bmp_median['median_ms']:.2f} |")
        print(f"| {size} | PNG file (MiB) | {bmp_median['file_bytes'] / MIB:.1f} | "
              f"{png_median['png_file_bytes'] / MIB:.2f} | "
              + (f"RGB carrier {rgb_median['png_file_bytes'] / MIB:.2f} |" if rgb_median else "— |"))
    ours = next((run for (name, size), run in results.items()
                 if name == "png_encode_save" and (("libpng_rows_save", size) in results)), None)
    if ours:
        libpng = results[("libpng_rows_save", int(ours["text_bytes"]))]
        print()
        print("| text | measure | time (ms) | × libpng | PNG file (MiB) | peak RSS (MiB) |")
        print("|---|---|---:|---:|---:|---:|")
        size = size_name(int(ours["text_bytes"]))
        print(f"| {size} | libpng_rows_save | {millis(libpng):.1f} | 1.00 | {libpng['png_file_bytes'] / MIB:.2f} | — |")
        print(f"| {size} | png_encode_save | {millis(ours):.1f} | {millis(ours) / millis(libpng):.2f} | "
              f"{ours['png_file_bytes'] / MIB:.2f} | — |")
        raw = results.get(("png_cli_encode_raw", int(ours["text_bytes"])))
        if raw:
            print(f"| {size} | png_cli_encode_raw | {millis(raw):.1f} | {millis(raw) / millis(libpng):.2f} | "
                  f"{raw['png_file_bytes'] / MIB:.2f} | {raw['peak_rss_bytes'] / MIB:.1f} |")
        scan = results.get(("png_palette_scan", int(ours["text_bytes"])))
        if scan:
            print(f"| {size} | png_palette_scan | {millis(scan):.1f} | — | — | — |")
        # Random bytes, which deflate cannot shrink, against libpng writing the same rows.
        libpng_random = results.get(("libpng_random_rows_save", int(ours["text_bytes"])))
        random = results.get(("png_cli_encode_random", int(ours["text_bytes"])))
        if libpng_random and random:
            print(f"| {size}, random | libpng_random_rows_save | {millis(libpng_random):.1f} | 1.00 | "
                  f"{libpng_random['png_file_bytes'] / MIB:.2f} | — |")
            print(f"| {size}, random | png_cli_encode_random | {millis(random):.1f} | "
                  f"{millis(random) / millis(libpng_random):.2f} | {random['png_file_bytes'] / MIB:.2f} | "
                  f"{random['peak_rss_bytes'] / MIB:.1f} |")
    wide = next((run for (name, size), run in results.items() if name == "wide_png_cli_decode"), None)
    if wide:
        print()
        print("| text | picture | measure | median of 9 (ms) | peak RSS (MiB) |")
        print("|---|---|---|---:|---:|")
        print(f"| 40 B | 16777217 × 17 white, {wide['file_bytes'] / MIB:.1f} MiB | wide_png_cli_decode | "
              f"{wide['median_ms']:.1f} | {wide['peak_rss_bytes'] / MIB:.1f} |")

    window_rows = [(size, name) for (name, size) in sorted(results)
                   if name.startswith(("window_encode", "window_decode")) and not name.endswith("_unbroken")]
    if window_rows:
        print()
        print("| text | measure | window (ms) | core (ms) | × core |")
        print("|---|---|---:|---:|---:|")
        for size, name in sorted(window_rows):
            run = results[(name, size)]
            core = results.get(("encode_save" if "encode" in name else "load_decode", size))
            ratio = f"{millis(run) / millis(core):.2f}" if core else "—"
            core_ms = f"{millis(core):.1f}" if core else "—"
            print(f"| {size_name(size)} | {name} | {millis(run):.1f} | {core_ms} | {ratio} |")

    # The same text as one line without line breaks, against the text with its lines.
    unbroken_rows = [(size, name) for (name, size) in sorted(results) if name.endswith("_unbroken")]
    if unbroken_rows:
        print()
        print("| text | measure | with line breaks (ms) | without (ms) | × with line breaks |")
        print("|---|---|---:|---:|---:|")
        for size, name in sorted(unbroken_rows):
            run = results[(name, size)]
            lines = results.get((name.removesuffix("_unbroken"), size))
            ratio = f"{millis(run) / millis(lines):.2f}" if lines else "—"
            lines_ms = f"{millis(lines):.1f}" if lines else "—"
            print(f"| {size_name(size)} | {name.removesuffix('_unbroken')} | {lines_ms} | {millis(run):.1f} | {ratio} |")

    # A click, a caret move and a key at three places of a long line, each until it is painted.
    places = ("start", "middle", "end")
    texts = (("mixed", "a line of 16,384 characters, scripts mixed character by character"),
             ("line", "a line of 1,000,000 characters"),
             ("decoded", "the output after a decode of 16 MiB − 1 B as one line"))
    key_rows = [(text, label, place, results[(f"window_key_{text}_{place}", size)])
                for text, label in texts for place in places
                for (name, size) in sorted(results) if name == f"window_key_{text}_{place}"]
    if key_rows:
        print()
        print("| text | caret at | click (ms) | caret move (ms) | key (ms) |")
        print("|---|---|---:|---:|---:|")
        for text, label, place, run in key_rows:
            print(f"| {label} | {place} | {run['click_ms']:.1f} | {run['move_ms']:.1f} | {millis(run):.1f} |")

    # What the idle window costs after a paste: the share of a second spent on the CPU.
    idle_rows = [(size, name) for (name, size), run in sorted(results.items()) if "idle_cpu" in run]
    if idle_rows:
        print()
        print("| text | measure | idle CPU after it (%) |")
        print("|---|---|---:|")
        for size, name in sorted(idle_rows):
            print(f"| {size_name(size)} | {name} | {results[(name, size)]['idle_cpu'] * 100:.1f} |")

    # The longest decode in three shapes of text from a carrier two rows high: the window against
    # talvika-cli decode of the same file, and against a plain QPlainTextEdit taking the text; and
    # the window's peak from the click on, against the carrier's size plus 200 MiB (twice the
    # carrier's size for a second decode, which holds two carriers while it loads).
    shapes = {1: "one line", 2: "lines of 3 to 3,000 words", 3: "400,000 short lines"}

    def median(run):
        return run.get("median_ms", millis(run))

    shape_rows = [size for (name, size) in sorted(results) if name == "shape_window_decode"]
    if shape_rows:
        print()
        print("| text of 16 MiB − 1 B | lines | cli_decode (ms) | window (ms) | × cli_decode | plain editor (ms) "
              "| target (ms) | × target |")
        # Each time is the median of the measure's runs.
        print("|---|---:|---:|---:|---:|---:|---:|---:|")
        for size in shape_rows:
            window, cli = results[("shape_window_decode", size)], results.get(("shape_cli_decode", size))
            plain = results.get(("shape_plain_editor", size))
            if not cli or not plain:
                continue
            # Short lines cost the plain editor itself a second or more: there the target is the
            # command line's decode plus 1.2 times the plain editor's, elsewhere 4 times the
            # command line's.
            target = median(cli) + 1.2 * median(plain) if size == 3 else 4 * median(cli)
            print(f"| {shapes.get(size, size)} | {window['lines']:,.0f} | {median(cli):.1f} | {median(window):.1f} | "
                  f"{median(window) / median(cli):.2f} | {median(plain):.1f} | {target:.1f} | "
                  f"{median(window) / target:.2f} |")
        print()
        print("| text of 16 MiB − 1 B | carrier (MiB) | decode | peak RSS (MiB) | limit (MiB) | × limit |")
        print("|---|---:|---|---:|---:|---:|")
        for size in shape_rows:
            for name, label, carriers in (("shape_window_decode", "first", 1), ("shape_window_decode_again", "second", 2)):
                run = results.get((name, size))
                if not run:
                    continue
                limit = carriers * run["file_bytes"] + 200 * MIB
                print(f"| {shapes.get(size, size)} | {run['file_bytes'] / MIB:.0f} | {label} | "
                      f"{run['peak_rss_bytes'] / MIB:.0f} | {limit / MIB:.0f} | {run['peak_rss_bytes'] / limit:.2f} |")

    print()
    print("| program | text | peak RSS (MiB) | limit (MiB) | × limit |")
    print("|---|---|---:|---:|---:|")
    for (name, size), run in sorted(results.items(), key=lambda item: (item[0][1], item[0][0])):
        if "peak_rss_bytes" not in run or size < MIB or name.startswith(
                ("photo_", "huge_", "pipe_", "folder_", "jpeg_", "png_", "bmp_", "shape_")):
            continue
        # 1.5 × the BMP file, plus the text as the user gives it, plus 64 MiB. The window's text
        # is typed, not read from a file; its size is the stored text's.
        text = run.get("text_file_bytes", run["text_bytes"])
        limit = 1.5 * run["file_bytes"] + text + 64 * MIB
        peak = run["peak_rss_bytes"]
        print(f"| {name} | {size_name(size)} | {peak / MIB:.0f} | {limit / MIB:.0f} | {peak / limit:.2f} |")


if __name__ == "__main__":
    main()
