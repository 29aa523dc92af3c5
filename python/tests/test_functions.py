"""decode, encode and check, one at a time and many at once, held against
mdl-content itself."""

import json
import os
import threading
import time

import pytest

import meridel
from meridel import AssetRecord, NodeIdRecord, NotificationField, NotificationRecord


def tool_error(stderr):
    """The message of a tool error line, without the program name."""
    line = stderr.strip().splitlines()[-1]
    prefix = "mdl-content: "
    return line[len(prefix):] if line.startswith(prefix) else line


def test_decode_equals_the_tools_json(tool, corpus):
    compared = 0
    for content in corpus:
        code, out, err = tool.run("decode", "--compact", "-", stdin=content)
        if code == 0:
            assert meridel.decode(content) == json.loads(out), content
            compared += 1
        else:
            with pytest.raises(ValueError) as raised:
                meridel.decode(content)
            assert tool_error(err).endswith(str(raised.value)), content
    assert compared > len(corpus) // 2


@pytest.mark.parametrize("kind", meridel.KINDS)
def test_decode_with_a_forced_kind_equals_the_tool(tool, examples, kind):
    for content in examples.values():
        code, out, _ = tool.run("decode", "--compact", "--kind", kind, "-", stdin=content)
        assert code == 0
        assert meridel.decode(content, kind=kind) == json.loads(out)
        assert meridel.decode(content, kind) == meridel.decode_many([content], kind=kind)[0]


def test_decode_keeps_the_member_order_of_the_tool(tool, examples):
    for content in examples.values():
        _, out, _ = tool.run("decode", "--compact", "-", stdin=content)
        assert list(meridel.decode(content)) == list(json.loads(out))


def test_encode_equals_the_tool(tool, examples):
    for content in examples.values():
        document = meridel.decode(content)
        code, out, _ = tool.run("encode", "-", stdin=json.dumps(document))
        assert code == 0
        assert meridel.encode(document) == out.strip() == content


@pytest.mark.parametrize(
    "document",
    [
        {"kind": "node-id", "nodeId": 1},
        {"kind": "node-id", "typeId": "F05BF89C-E20A-4282-A289-E8A5AF97BAA5", "version": 0,
         "nodeId": -1, "participantId": 0, "participantGuid": "00000000-0000-0000-0000-000000000000"},
        {"kind": "sheet-metal", "typeId": "5F7F5BC8-A032-4C23-8AE7-86E6E7B9A64C", "version": 0,
         "sheetMetal": "yes"},
        {"kind": "teapot"},
        {"kind": "sheet-metal", "typeId": "5F7F5BC8-A032-4C23-8AE7-86E6E7B9A64C", "version": 0,
         "sheetMetal": True, "extra": 1},
        {"kind": "node-id", "typeId": "F05BF89C-E20A-4282-A289-E8A5AF97BAA5", "version": 0,
         "nodeId": 2**70, "participantId": 0, "participantGuid": "00000000-0000-0000-0000-000000000000"},
    ],
)
def test_encode_refuses_as_the_tool_does(tool, document):
    code, _, err = tool.run("encode", "-", stdin=json.dumps(document))
    assert code == 2
    with pytest.raises(ValueError) as raised:
        meridel.encode(document)
    assert str(raised.value) == tool_error(err)


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda: meridel.encode([1]), TypeError),
        (lambda: meridel.encode({"kind": b"node-id"}), TypeError),
        (lambda: meridel.encode({1: 2}), TypeError),
        (lambda: meridel.encode({"kind": "\ud800"}), ValueError),
        (lambda: meridel.decode(17), TypeError),
        (lambda: meridel.decode("AAAA", kind=3), TypeError),
        (lambda: meridel.decode("AAAA", kind="bogus"), ValueError),
        (lambda: meridel.check("AAAA", kind="bogus"), ValueError),
        (lambda: meridel.check_many(["AAAA"], jobs=0), ValueError),
        (lambda: meridel.check_many(["AAAA"], jobs="2"), TypeError),
        (lambda: meridel.check_many(5), TypeError),
    ],
)
def test_errors_of_use(call, error):
    with pytest.raises(error):
        call()


@pytest.mark.parametrize("jobs", [0, -1, 2**32, 10**30, -(10**30)])
def test_jobs_out_of_range_is_a_value_error_naming_the_range(jobs):
    for function, items in ((meridel.check_many, ["AAAA"]), (meridel.decode_many, ["AAAA"]),
                            (meridel.encode_many, [])):
        with pytest.raises(ValueError, match=r"^jobs must be 1 to 4294967295, or None$"):
            function(items, jobs=jobs)


def test_jobs_beyond_the_thread_cap_run_capped(examples):
    contents = list(examples.values()) * 100
    expected = [meridel.check(c) for c in contents]
    for jobs in (1025, 10**6, 2**32 - 1):
        assert meridel.check_many(contents, jobs=jobs) == expected


@pytest.mark.skipif(not hasattr(os, "sched_setaffinity") or not os.path.isdir("/proc/self/task"),
                    reason="needs affinity masks and /proc (Linux)")
def test_jobs_none_is_one_thread_per_cpu_of_the_affinity_mask(examples):
    allowed = sorted(os.sched_getaffinity(0))
    if len(allowed) < 3:
        pytest.skip("fewer than three CPUs to run on")
    contents = [examples["node-id"]] * 100_000

    def most_threads(cpus, jobs):
        """The most threads this process has while check_many(jobs=jobs) runs
        on a thread whose affinity mask holds the first `cpus` CPUs (as
        taskset gives a whole process)."""
        def run():
            os.sched_setaffinity(0, allowed[:cpus])
            meridel.check_many(contents, jobs=jobs)

        caller = threading.Thread(target=run)
        caller.start()
        most = 0
        while caller.is_alive():
            most = max(most, len(os.listdir("/proc/self/task")))
            time.sleep(0.001)
        caller.join()
        return most

    # None under a mask of N CPUs runs as jobs=N does: with one CPU, on the
    # calling thread alone.
    for cpus in (1, 3):
        assert most_threads(cpus, None) == most_threads(len(allowed), cpus), cpus


def test_unknown_kind_name_message_lists_the_kinds():
    with pytest.raises(ValueError, match=r"unknown kind 'bogus' \(known: node-id, sheet-metal, asset, notification\)"):
        meridel.check("AAAA", kind="bogus")


def test_check_reports_and_never_raises(corpus, examples):
    for content in examples.values():
        report = meridel.check(content)
        assert report["clean"] is True and report["verdict"] == "clean"
        assert report["kind"] in meridel.KINDS and report["notes"] == []
    for content in corpus + ["\ud800", "\x00", "A" * 10001, b"\xff\xfe"]:
        report = meridel.check(content)
        assert {"kind", "clean", "verdict", "notes"} <= set(report)
        assert report["verdict"] in ("clean", "damaged", "unknown")
        assert report["clean"] == (report["verdict"] == "clean")
        assert isinstance(report["notes"], list)
    assert meridel.check("AAAA")["verdict"] == "unknown"


def test_check_equals_the_tools_lines(tool, corpus, tmp_path):
    lines = [c for c in corpus if c.strip() == c and c and "\n" not in c]
    path = tmp_path / "contents.txt"
    path.write_text("\n".join(lines) + "\n")
    code, out, _ = tool.run("check", "--lines", "--quiet", str(path))
    assert code in (0, 1)
    rows = [json.loads(row) for row in out.splitlines()]
    assert len(rows) == len(lines)
    for row, content in zip(rows, lines):
        row.pop("line")
        assert meridel.check(content) == row, content


def test_many_forms_keep_input_order(corpus, examples):
    contents = corpus * 3
    expected = [meridel.check(c) for c in contents]
    for jobs in (1, 2, 8, None):
        assert meridel.check_many(contents, jobs=jobs) == expected
    assert meridel.check_many(iter(contents), jobs=4) == expected  # any iterable
    assert meridel.check_many([]) == []

    known = [c for c in contents if meridel.check(c)["kind"] is not None]
    decoded = [meridel.decode(c) for c in known]
    assert meridel.decode_many(known, jobs=5) == decoded
    assert meridel.encode_many(decoded, jobs=3) == [meridel.encode(d) for d in decoded]
    assert meridel.decode_many(list(examples.values()), kind="sheet-metal") == [
        meridel.decode(c, kind="sheet-metal") for c in examples.values()]


def test_many_forms_name_the_first_bad_item(examples):
    good = examples["node-id"]
    with pytest.raises(ValueError, match=r"^item 2: unknown kind"):
        meridel.decode_many([good, good, "AAAA", "AAAA"], jobs=2)
    with pytest.raises(ValueError, match=r"^item 1: "):
        meridel.encode_many([meridel.decode(good), {"kind": "teapot"}])
    with pytest.raises(TypeError, match=r"^item 1: "):
        meridel.encode_many([meridel.decode(good), "not a dict"])
    with pytest.raises(TypeError, match=r"^item 3: "):
        meridel.check_many([good, good, good, None])


def test_many_forms_run_beside_other_python_threads(examples):
    contents = list(examples.values()) * 2000
    expected = meridel.check_many(contents[:4], jobs=1) * 2000
    results = {}

    def work(i):
        results[i] = meridel.check_many(contents, jobs=2)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(results[i] == expected for i in range(4))


def test_records_and_functions_agree(examples):
    record = NotificationRecord([NotificationField(3, 2.5)], active_pr_name="pr")
    assert meridel.decode(record.to_content())["generalFields"][0]["value"] == 2.5
    asset = AssetRecord(b"\x00\xff", [("k", "a", "b", None, "c")])
    document = meridel.decode(asset.to_content())
    assert document["blob"] == "00FF" and document["assets"][0]["key"] == "k"
    assert NodeIdRecord.from_content(meridel.encode(meridel.decode(examples["node-id"]))) == \
        NodeIdRecord.from_content(examples["node-id"])


def test_every_field_id_is_named_and_typed_as_decode_names_it():
    fields = []
    while True:
        try:
            fields.append(NotificationField(len(fields)))
        except ValueError:
            break
    assert len(fields) > 1
    decoded = meridel.decode(NotificationRecord(fields).to_content())["generalFields"]
    assert [(f.id, f.name, f.value_type) for f in fields] == \
        [(entry["id"], entry["name"], entry["valueType"]) for entry in decoded]
