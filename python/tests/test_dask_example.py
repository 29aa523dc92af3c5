"""The Dask example on a LocalCluster of worker processes gives the serial
result."""

import random
import types
from pathlib import Path

import pytest

from conftest import damaged_variants

EXAMPLE = Path(__file__).resolve().parents[1] / "examples" / "dask_check.py"


def load_example():
    """The example as a module of its own, kept out of sys.modules."""
    module = types.ModuleType("dask_check")
    module.__file__ = str(EXAMPLE)
    exec(compile(EXAMPLE.read_text(encoding="utf-8"), str(EXAMPLE), "exec"), module.__dict__)
    return module


@pytest.fixture(scope="module")
def contents_file(tmp_path_factory, examples):
    rng = random.Random(14)
    pool = []
    for content in examples.values():
        pool += [content] * 20 + [v for v in damaged_variants(content) if v.strip() and "\n" not in v]
    lines = [rng.choice(pool) for _ in range(6000)]
    for i in range(0, len(lines), 500):
        lines[i] = ""  # blank lines are counted, not checked
    lines[7] = "  " + lines[7] + " \r"
    path = tmp_path_factory.mktemp("dask") / "contents.txt"
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    return path


def test_dask_summary_equals_the_serial_one(contents_file):
    pytest.importorskip("distributed")
    example = load_example()
    serial = example.check_serially(contents_file)
    assert serial["lines"] == 6000 and serial["blank"] == 12
    assert set(serial["kinds"]) >= {"node-id", "sheet-metal", "asset", "notification"}
    assert sum(sum(c.values()) for c in serial["kinds"].values()) == 6000 - 12

    with example.local_cluster(3) as cluster:
        from distributed import Client

        with Client(cluster) as client:
            assert len(client.scheduler_info()["workers"]) == 3
            summary = example.check_file(contents_file, client, blocksize="32KiB")
    assert summary == serial


def test_example_command_line(contents_file, capsys):
    pytest.importorskip("distributed")
    example = load_example()
    code = example.main([str(contents_file), "--workers", "2", "--blocksize", "64KiB"])
    import json

    assert json.loads(capsys.readouterr().out) == example.check_serially(contents_file)
    assert code == 1  # the file holds damaged lines
