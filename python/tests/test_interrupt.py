"""Ctrl-C during decode_many, encode_many and check_many: KeyboardInterrupt
comes long before the run would end, and the run leaves no thread and no
memory behind.

Each case runs in a process of its own, where a Python thread sends the
process SIGINT a tenth of a second into the call (the thread needs the GIL to
do it). The run is sized to take about six seconds of processor time, as
measured in that process just before, and the interrupted call must use less
than a third of that: it uses a few tenths. Processor time, not elapsed time,
so that a loaded machine slows both alike; a fixed delay, so that load only
makes the signal come earlier in the run.
"""

import json
import subprocess
import sys
import textwrap

import pytest

CHILD = textwrap.dedent(r'''
    import ctypes, gc, json, os, signal, sys, threading, time
    import meridel

    name, jobs, content = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    function = getattr(meridel, name)
    item = meridel.decode(content) if name == "encode_many" else content

    def threads():
        return len(os.listdir("/proc/self/task")) if os.path.isdir("/proc/self/task") else None

    try:
        mallinfo2 = ctypes.CDLL(None).mallinfo2
        mallinfo2.restype = type("mallinfo2", (ctypes.Structure,), {
            "_fields_": [(f, ctypes.c_size_t) for f in (
                "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks",
                "uordblks", "fordblks", "keepcost")]})
    except (OSError, AttributeError):
        mallinfo2 = None

    def in_use():
        """Bytes taken from malloc (C++ and Python alike) and Python's own blocks."""
        gc.collect()
        info = mallinfo2() if mallinfo2 else None
        return (info.uordblks + info.hblkhd if info else None), sys.getallocatedblocks()

    # Time a run long enough to measure, then size the real one to take about
    # six seconds of processor time (at most 1.5 million items, for memory).
    n = 5000
    while True:
        start = time.process_time()
        function([item] * n, jobs=jobs)
        took = time.process_time() - start
        if took >= 0.25 or n >= 1_500_000:
            break
        n *= 3
    size = max(n, min(1_500_000, int(n * 6.0 / took)))
    expected = took * size / n
    items = [item] * size
    before_threads, before_memory = threads(), in_use()

    runs = []
    for _ in range(3):
        timer = threading.Timer(0.1, os.kill, (os.getpid(), signal.SIGINT))
        start, start_cpu = time.monotonic(), time.process_time()
        timer.start()
        try:
            function(items, jobs=jobs)
            outcome = "finished"
        except KeyboardInterrupt:
            outcome = "interrupted"
        runs.append({"outcome": outcome, "cpu": time.process_time() - start_cpu,
                     "elapsed": time.monotonic() - start})
        timer.join()

    # Joined threads leave the task list a moment after join returns.
    deadline = time.monotonic() + 10
    while threads() != before_threads and time.monotonic() < deadline:
        time.sleep(0.05)
    print(json.dumps({
        "size": size, "expected": expected, "runs": runs,
        "threads": [before_threads, threads()],
        "memory": [before_memory, in_use()],
    }))
''')


@pytest.mark.parametrize(
    "function, jobs",
    [("check_many", 1), ("check_many", 4), ("decode_many", 2), ("encode_many", 1), ("encode_many", 3)],
)
def test_ctrl_c_stops_a_long_run_and_leaves_nothing(tmp_path, examples, function, jobs):
    script = tmp_path / "interrupted.py"
    script.write_text(CHILD)
    done = subprocess.run(
        [sys.executable, str(script), function, str(jobs), examples["node-id"]],
        capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    report = json.loads(done.stdout)
    for run in report["runs"]:
        assert run["outcome"] == "interrupted", report
        assert run["cpu"] < report["expected"] / 3, report
    assert report["threads"][0] == report["threads"][1], report
    (bytes_before, blocks_before), (bytes_after, blocks_after) = report["memory"]
    # What an interrupted run holds (its inputs, hundreds of thousands of items,
    # and the results so far) would leak as tens of megabytes, and the results'
    # objects as tens of thousands of blocks.
    if bytes_before is not None:
        assert bytes_after - bytes_before < 8 << 20, report
    assert blocks_after - blocks_before < 10_000, report
