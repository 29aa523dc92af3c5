#!/usr/bin/env python3
"""Ratios of one meridel_bench run, as Markdown tables.

Runs the benchmark binary with --benchmark_format=json (or reads a JSON file
that it wrote) and prints:
  * each small-record operation against its floor;
  * the Base64 codec against OpenSSL and memcpy at each size, dispatched and
    portable kernels;
  * the asset record end to end against the forced copies at each size, and
    how flat its time per byte is across the sizes (max / min);
  * the wide-string reader (DataStream::readWString) against a plain loop
    into a std::u16string, per text length.
Only ratios within one run mean anything on a shared machine: every figure
below comes from the same run. With repetitions, the fastest repetition of
each benchmark is used (--stat median for the median).

  python3 bench/ratios.py                       # run build/bench/bench/meridel_bench
  python3 bench/ratios.py --binary PATH --repetitions 5
  python3 bench/ratios.py --json run.json       # tables from an earlier run
  python3 bench/ratios.py --save run.json       # keep the run's JSON too
Arguments after "--" go to the binary unchanged.
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

RECORD_KINDS = ["NodeId", "SheetMetal", "Asset", "Notification"]
RECORD_OPS = ["GetContent", "SetContent", "AsExtensionDataContent", "FromContent"]
# Targets: ours / floor at most this for these operations.
RECORD_TARGETS = {"GetContent": 1.5, "SetContent": 1.5}

# Base64 at 64 MiB: minimum speed-up over OpenSSL.
BASE64_TARGETS = {
    ("Encode", "Dispatched"): 4.5,
    ("Decode", "Dispatched"): 4.5,
    ("Encode", "Portable"): 2.0,
    ("Decode", "Portable"): 1.4,
}
ASSET_RATIO_TARGET = 1.3  # ours / forced at the largest size, at most
ASSET_FLATNESS_TARGET = 1.5  # max / min time per byte, at most


def repo_root():
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def default_binary():
    for rel in ("build/bench/bench/meridel_bench",):
        path = os.path.join(repo_root(), rel)
        if os.path.exists(path):
            return path
    return os.path.join(repo_root(), "build/bench/bench/meridel_bench")


def run_binary(binary, repetitions, min_time, extra):
    cmd = [binary, "--benchmark_format=json"]
    if repetitions > 1:
        cmd += [
            "--benchmark_repetitions=%d" % repetitions,
            "--benchmark_enable_random_interleaving=true",
        ]
    if min_time is not None:
        cmd.append("--benchmark_min_time=%s" % min_time)
    cmd += extra
    print("running: " + " ".join(cmd), file=sys.stderr)
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, check=False)
    if proc.returncode != 0:
        sys.exit("benchmark binary failed with exit status %d" % proc.returncode)
    return proc.stdout.decode("utf-8")


def load_times(data, which, stat):
    """Maps benchmark name to its time in ns over the repetitions.

    stat "min" takes the fastest repetition (on a shared machine, other load
    only ever adds time), "median" the median. Files that hold only
    aggregates fall back to their median."""
    key = "cpu_time" if which == "cpu" else "real_time"
    medians = {}
    samples = {}
    for b in data.get("benchmarks", []):
        name = b.get("run_name", b["name"])
        t = b[key] * UNIT_NS[b.get("time_unit", "ns")]
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[name] = t
        else:
            samples.setdefault(name, []).append(t)
    times = {}
    for name, runs in samples.items():
        times[name] = min(runs) if stat == "min" else statistics.median(runs)
    for name, t in medians.items():
        times.setdefault(name, t)
    return {name: (t, None) for name, t in times.items()}


def fmt_size(n):
    for unit, scale in (("MiB", 1 << 20), ("KiB", 1 << 10)):
        if n >= scale and n % scale == 0:
            return "%d %s" % (n // scale, unit)
    return "%d B" % n


def fmt_ns(t):
    if t >= 1e6:
        return "%.2f ms" % (t / 1e6)
    if t >= 1e3:
        return "%.2f µs" % (t / 1e3)
    return "%.1f ns" % t


def verdict(ok):
    return "yes" if ok else "**no**"


def record_table(times, out, results):
    out.append("### Small records: each operation / its floor\n")
    out.append("| record | operation | library | floor | library / floor | target |")
    out.append("|---|---|---:|---:|---:|---|")
    for kind in RECORD_KINDS:
        for op in RECORD_OPS:
            ours = times.get("Record/%s/%s" % (kind, op))
            floor = times.get("Record/%s/%sFloor" % (kind, op))
            if ours is None or floor is None:
                continue
            ratio = ours[0] / floor[0]
            target = RECORD_TARGETS.get(op)
            mark = ""
            if target is not None:
                ok = ratio <= target
                mark = "≤ %.1f× %s" % (target, verdict(ok))
                results.append(("%s %s / floor ≤ %.1f×" % (kind, op, target), ratio, ok))
            out.append(
                "| %s | %s | %s | %s | %.2f× | %s |"
                % (kind, op, fmt_ns(ours[0]), fmt_ns(floor[0]), ratio, mark)
            )
    out.append("")


def base64_table(times, out, results):
    sizes = sorted(
        {
            int(m.group(1))
            for name in times
            for m in [re.match(r"Base64/Memcpy/(\d+)$", name)]
            if m
        }
    )
    if not sizes:
        return
    out.append("### Base64 codec alone (rates count binary bytes)\n")
    out.append(
        "| op | size | dispatched | portable | OpenSSL | memcpy "
        "| speed-up vs OpenSSL: dispatched | portable "
        "| time vs memcpy: dispatched | portable |"
    )
    out.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    largest = sizes[-1]
    for op in ("Encode", "Decode"):
        for n in sizes:
            t = {}
            for impl in ("Dispatched", "Portable", "OpenSSL"):
                t[impl] = times.get("Base64/%s/%s/%d" % (op, impl, n))
            t["memcpy"] = times.get("Base64/Memcpy/%d" % n)
            if any(v is None for v in t.values()):
                continue

            def rate(v):
                return "%.2f GB/s" % (n / v[0])  # bytes per ns = GB/s

            sd = t["OpenSSL"][0] / t["Dispatched"][0]
            sp = t["OpenSSL"][0] / t["Portable"][0]
            md = t["Dispatched"][0] / t["memcpy"][0]
            mp = t["Portable"][0] / t["memcpy"][0]
            out.append(
                "| %s | %s | %s | %s | %s | %s | %.2f× | %.2f× | %.1f× | %.1f× |"
                % (
                    op.lower(),
                    fmt_size(n),
                    rate(t["Dispatched"]),
                    rate(t["Portable"]),
                    rate(t["OpenSSL"]),
                    rate(t["memcpy"]),
                    sd,
                    sp,
                    md,
                    mp,
                )
            )
            if n == largest:
                for impl, s in (("Dispatched", sd), ("Portable", sp)):
                    target = BASE64_TARGETS[(op, impl)]
                    results.append(
                        (
                            "Base64 %s %s %s: speed-up vs OpenSSL ≥ %.1f×"
                            % (op.lower(), impl.lower(), fmt_size(n), target),
                            s,
                            s >= target,
                        )
                    )
    out.append("")


def asset_table(times, out, results):
    sizes = sorted(
        {
            int(m.group(1))
            for name in times
            for m in [re.match(r"Asset/GetContent/(\d+)$", name)]
            if m
        }
    )
    if not sizes:
        return
    out.append("### Asset record end to end / forced copies\n")
    out.append(
        "| blob | GetContent | forced | ratio | SetContent | forced | ratio "
        "| ns/byte: Get | Set | forced Get | forced Set |"
    )
    out.append("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    per_byte = {"Get": [], "Set": [], "GetForced": [], "SetForced": []}
    last = {}
    for n in sizes:
        row = {}
        for op in ("Get", "Set"):
            ours = times.get("Asset/%sContent/%d" % (op, n))
            forced = times.get("Asset/%sContentForced/%d" % (op, n))
            if ours is None or forced is None:
                row = None
                break
            row[op] = (ours[0], forced[0])
        if row is None:
            continue
        for op in ("Get", "Set"):
            per_byte[op].append(row[op][0] / n)
            per_byte[op + "Forced"].append(row[op][1] / n)
        last = {op: row[op][0] / row[op][1] for op in ("Get", "Set")}
        out.append(
            "| %s | %s | %s | %.2f× | %s | %s | %.2f× | %.3f | %.3f | %.3f | %.3f |"
            % (
                fmt_size(n),
                fmt_ns(row["Get"][0]),
                fmt_ns(row["Get"][1]),
                row["Get"][0] / row["Get"][1],
                fmt_ns(row["Set"][0]),
                fmt_ns(row["Set"][1]),
                row["Set"][0] / row["Set"][1],
                row["Get"][0] / n,
                row["Set"][0] / n,
                row["Get"][1] / n,
                row["Set"][1] / n,
            )
        )
    flat = {k: max(v) / min(v) for k, v in per_byte.items() if v}
    out.append(
        "| **flatness** (max/min ns per byte, %s → %s) | | | | | | | %.2f× | %.2f× | %.2f× | %.2f× |"
        % (
            fmt_size(sizes[0]),
            fmt_size(sizes[-1]),
            flat["Get"],
            flat["Set"],
            flat["GetForced"],
            flat["SetForced"],
        )
    )
    out.append("")
    big = fmt_size(sizes[-1])
    for op in ("Get", "Set"):
        r = last[op]
        results.append(
            ("Asset %sContent %s / forced ≤ %.1f×" % (op, big, ASSET_RATIO_TARGET), r,
             r <= ASSET_RATIO_TARGET)
        )
    for op in ("Get", "Set"):
        f = flat[op]
        results.append(
            (
                "Asset %sContent time per byte flat %s → %s (max/min ≤ %.1f×)"
                % (op, fmt_size(sizes[0]), big, ASSET_FLATNESS_TARGET),
                f,
                f <= ASSET_FLATNESS_TARGET,
            )
        )


def stream_table(times, out):
    lengths = sorted(
        {
            int(m.group(1))
            for name in times
            for m in [re.match(r"Stream/ReadWString/(\d+)$", name)]
            if m
        }
    )
    rows = []
    for n in lengths:
        ours = times.get("Stream/ReadWString/%d" % n)
        floor = times.get("Stream/ReadWStringFloor/%d" % n)
        if ours is None or floor is None:
            continue
        rows.append(
            "| %d | %s | %.2f ns | %s | %.2f× |"
            % (n, fmt_ns(ours[0]), ours[0] / n, fmt_ns(floor[0]), ours[0] / floor[0])
        )
    if not rows:
        return
    out.append("### Wide-string reader / a plain loop into std::u16string\n")
    out.append("| units | readWString | per unit | plain loop | ratio |")
    out.append("|---:|---:|---:|---:|---:|")
    out.extend(rows)
    out.append("")


def main():
    argv = sys.argv[1:]
    extra = []
    if "--" in argv:
        i = argv.index("--")
        argv, extra = argv[:i], argv[i + 1:]
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--binary", default=None, help="meridel_bench to run")
    p.add_argument("--json", default=None, help="read this JSON output instead of running")
    p.add_argument("--save", default=None, help="also write the run's JSON here")
    p.add_argument("--repetitions", type=int, default=3)
    p.add_argument("--min-time", default=None, help="--benchmark_min_time for the run")
    p.add_argument("--filter", default=None, help="--benchmark_filter for the run")
    p.add_argument("--time", choices=("cpu", "real"), default="cpu",
                   help="which time to compare (default: cpu)")
    p.add_argument("--stat", choices=("min", "median"), default="min",
                   help="how to combine repetitions (default: min)")
    args = p.parse_args(argv)

    if args.json:
        with open(args.json, encoding="utf-8") as f:
            text = f.read()
    else:
        binary = args.binary or default_binary()
        if not os.path.exists(binary):
            sys.exit("no benchmark binary at %s: build it with "
                     "`cmake --workflow --preset bench`" % binary)
        if args.filter:
            extra = ["--benchmark_filter=%s" % args.filter] + extra
        text = run_binary(binary, args.repetitions, args.min_time, extra)
        if args.save:
            with open(args.save, "w", encoding="utf-8") as f:
                f.write(text)
    data = json.loads(text)
    times = load_times(data, args.time, args.stat)
    reps = max(
        (b.get("repetitions", 1) for b in data.get("benchmarks", [])), default=1)

    ctx = data.get("context", {})
    out = []
    out.append(
        "Run of %s: %s, %s CPUs, Base64 dispatch %s, %s time, %s of %d repetitions.\n"
        % (
            ctx.get("date", "?"),
            ctx.get("cpu_model", "?"),
            ctx.get("num_cpus", "?"),
            ctx.get("base64_dispatch", "?"),
            args.time,
            args.stat,
            reps,
        )
    )
    results = []
    record_table(times, out, results)
    base64_table(times, out, results)
    asset_table(times, out, results)
    stream_table(times, out)
    if results:
        out.append("### Targets\n")
        out.append("| target | measured | met |")
        out.append("|---|---:|---|")
        for what, value, ok in results:
            out.append("| %s | %.2f× | %s |" % (what, value, verdict(ok)))
        out.append("")
    print("\n".join(out))


if __name__ == "__main__":
    main()
