"""check_many beside `mdl-content check --lines`, on the same content strings
and at the same number of jobs.

    python3 python/bench/check_many.py [--count 100000] [--jobs 1 4 8]
        [--tool build/python/tools/mdl-content] [--repeat 3]

Makes --count small content strings of all four kinds (about one in eight
damaged: cut short, a bad character, a byte changed), writes them to a
temporary file, one per line, and times, best of --repeat, both:
  - the tool: mdl-content check --lines --quiet --jobs N FILE > /dev/null;
  - the package: reading the same file, splitting its lines and
    meridel.check_many(lines, jobs=N), results kept as Python objects.
Prints a Markdown table: content strings per second of each, and their ratio.
Run it with the interpreter that has meridel (PYTHONPATH=build/python/python
for the CMake build). It is a measurement, not a test: it asserts nothing.
"""

import argparse
import base64
import os
import random
import subprocess
import sys
import tempfile
import time
import uuid
from pathlib import Path

import meridel

ROOT = Path(__file__).resolve().parents[2]


def small_contents(count, seed=14):
    rng = random.Random(seed)
    field_ids = [1, 3, 4, 5, 7]
    records = []
    for i in range(256):
        records += [
            meridel.NodeIdRecord(i, rng.getrandbits(32), uuid.UUID(int=rng.getrandbits(128))),
            meridel.SheetMetalRecord(i % 2 == 0),
            meridel.AssetRecord(bytes(rng.getrandbits(8) for _ in range(8)),
                                [(f"k{i}", "first", "", uuid.UUID(int=i), "third")]),
            meridel.NotificationRecord(
                [meridel.NotificationField(f) for f in rng.sample(field_ids, 2)],
                active_dv_name=f"dv{i}"),
        ]
    pool = [r.to_content() for r in records]
    contents = []
    for _ in range(count):
        text = rng.choice(pool)
        damage = rng.randrange(24)
        if damage == 0:
            text = text[: rng.randrange(8, len(text))]
        elif damage == 1:
            cut = rng.randrange(len(text))
            text = text[:cut] + "*" + text[cut + 1 :]
        elif damage == 2:
            raw = bytearray(base64.b64decode(text))
            raw[rng.randrange(len(raw))] ^= 0x5A
            text = base64.b64encode(bytes(raw)).decode()
        contents.append(text)
    return contents


def best_of(repeat, run):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    parser = argparse.ArgumentParser(description="check_many beside mdl-content check --lines")
    parser.add_argument("--count", type=int, default=100_000)
    parser.add_argument("--jobs", type=int, nargs="+", default=[1, 4, 8])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--tool", default=str(ROOT / "build" / "python" / "tools" / "mdl-content"))
    args = parser.parse_args()

    contents = small_contents(args.count)
    with tempfile.TemporaryDirectory() as tmp:
        path = Path(tmp) / "contents.txt"
        path.write_text("\n".join(contents) + "\n")
        size = path.stat().st_size
        print(f"{args.count} content strings, {size / args.count:.0f} bytes a line on average; "
              f"best of {args.repeat}; {os.cpu_count()} cores\n")
        print("| jobs | mdl-content check --lines (strings/s) | meridel.check_many (strings/s) | ratio |")
        print("|---:|---:|---:|---:|")
        for jobs in args.jobs:
            def tool():
                subprocess.run([args.tool, "check", "--lines", "--quiet", "--jobs", str(jobs), str(path)],
                               stdout=subprocess.DEVNULL, check=False)

            def package():
                lines = path.read_text().splitlines()
                results = meridel.check_many(lines, jobs=jobs)
                assert len(results) == len(lines)

            tool_rate = args.count / best_of(args.repeat, tool)
            package_rate = args.count / best_of(args.repeat, package)
            print(f"| {jobs} | {tool_rate:,.0f} | {package_rate:,.0f} | {package_rate / tool_rate:.2f} |")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
