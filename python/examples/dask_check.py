"""Check a file of content strings, one per line, on a Dask cluster.

    python3 dask_check.py CONTENTS.txt                  # a LocalCluster here
    python3 dask_check.py CONTENTS.txt --workers 8
    python3 dask_check.py CONTENTS.txt --scheduler tcp://scheduler:8786

Without --scheduler it starts a distributed.LocalCluster with several worker
processes on this machine; with it, the same code runs on that cluster (its
workers need the meridel package installed, and must be able to read the file:
give a path they share, or a URL Dask can open). The lines are split into
dask.bag partitions; each partition runs meridel.check_many(..., jobs=1),
since Dask supplies the parallelism, and the partitions' summaries are added
up into one per-kind summary, printed as JSON.
"""

import argparse
import json
import sys

import dask.bag as db
from distributed import Client, LocalCluster

import meridel

VERDICTS = ("clean", "damaged", "unknown")


def empty_summary():
    return {"lines": 0, "blank": 0, "kinds": {}}


def summarise(lines):
    """The summary of some lines: counts of blank lines, and per kind (None
    for an unknown kind) how many are clean, damaged or of unknown kind."""
    summary = empty_summary()
    contents = []
    for line in lines:
        summary["lines"] += 1
        text = line.rstrip("\r\n")
        if text.strip():
            contents.append(text.strip())
        else:
            summary["blank"] += 1
    for report in meridel.check_many(contents, jobs=1):
        kind = report["kind"] or "unknown"
        counts = summary["kinds"].setdefault(kind, dict.fromkeys(VERDICTS, 0))
        counts[report["verdict"]] += 1
    return summary


def merge(a, b):
    """Two summaries added up."""
    result = {"lines": a["lines"] + b["lines"], "blank": a["blank"] + b["blank"], "kinds": {}}
    for summary in (a, b):
        for kind, counts in summary["kinds"].items():
            total = result["kinds"].setdefault(kind, dict.fromkeys(VERDICTS, 0))
            for verdict in VERDICTS:
                total[verdict] += counts[verdict]
    result["kinds"] = dict(sorted(result["kinds"].items()))
    return result


def check_file(path, client, blocksize="1MiB"):
    """The summary of the file at `path`, computed on `client`'s cluster."""
    lines = db.read_text(path, blocksize=blocksize)
    partials = lines.map_partitions(lambda part: [summarise(part)])
    return partials.fold(merge, initial=empty_summary()).compute(scheduler=client)


def check_serially(path):
    """The same summary without Dask, for comparison."""
    with open(path, encoding="utf-8", errors="surrogateescape", newline="") as f:
        return merge(empty_summary(), summarise(f))


def local_cluster(workers):
    # Workers are separate processes; the scheduler listens on this machine
    # only, and no dashboard is served.
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                        host="127.0.0.1", dashboard_address=None)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("path", help="file with one content string per line")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument("--workers", type=int, default=4, help="worker processes of the local cluster")
    parser.add_argument("--blocksize", default="1MiB", help="bytes of the file per partition")
    args = parser.parse_args(argv)
    if args.scheduler:
        with Client(args.scheduler) as client:
            summary = check_file(args.path, client, args.blocksize)
    else:
        with local_cluster(args.workers) as cluster, Client(cluster) as client:
            summary = check_file(args.path, client, args.blocksize)
    json.dump(summary, sys.stdout, indent=2)
    print()
    damaged = sum(c["damaged"] + c["unknown"] for c in summary["kinds"].values())
    return 1 if damaged else 0


if __name__ == "__main__":
    sys.exit(main())
