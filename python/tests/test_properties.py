"""Property tests: random records round-trip, and no text makes check raise."""

import base64
import struct

from hypothesis import given
from hypothesis import strategies as st

import meridel
from meridel import (
    AssetRecord,
    NodeIdRecord,
    NotificationField,
    NotificationRecord,
    SheetMetalRecord,
)

u32 = st.integers(0, 2**32 - 1)
guids = st.uuids() | st.just(None)
# Wide texts with no NUL (the library writes a text up to its first NUL);
# lone surrogates included.
wide = st.text(st.characters(blacklist_categories=(), blacklist_characters="\x00"), max_size=12)
keys = st.text(st.characters(blacklist_characters="\x00"), max_size=8) | st.binary(max_size=8).filter(
    lambda b: b"\x00" not in b)

FIELD_VALUES = {
    0: st.tuples(st.uuids(), st.uuids()),
    1: wide,
    2: st.uuids(),
    3: st.floats(allow_nan=True, allow_infinity=True),
    4: st.integers(-(2**31), 2**31 - 1),
    5: st.booleans(),
    6: st.tuples(st.booleans(), u32),
    7: st.none(),
    8: wide,
}
fields = st.sampled_from(sorted(FIELD_VALUES)).flatmap(
    lambda i: FIELD_VALUES[i].map(lambda v: NotificationField(i, v)))
field_lists = st.lists(fields, max_size=5)

records = st.one_of(
    st.builds(NodeIdRecord, u32, u32, guids),
    st.builds(SheetMetalRecord, st.booleans()),
    st.builds(AssetRecord, st.binary(max_size=40),
              st.lists(st.tuples(keys, wide, wide, guids, wide), max_size=4)),
    st.builds(NotificationRecord, field_lists, field_lists, field_lists, guids, guids, wide, wide),
)


@given(records)
def test_records_round_trip_through_content(record):
    content = record.to_content()
    back = type(record).from_content(content)
    assert back == record
    assert back.to_content() == content
    assert meridel.check(content)["verdict"] == "clean"


@given(records)
def test_records_round_trip_through_decode_and_encode(record):
    content = record.to_content()
    document = meridel.decode(content)
    assert document["kind"] == record.kind and document["typeId"] == record.type_id
    assert meridel.encode(document) == content
    assert meridel.decode(meridel.encode(document)) == document


HEADERS = [cls.header_name.encode() for cls in meridel.RECORD_CLASSES.values()]


def with_header(name, version, payload):
    return base64.b64encode(struct.pack("<I", len(name)) + name + struct.pack("<i", version) + payload)


# Texts that reach the payload readers: a real header over random bytes, as
# well as arbitrary text.
texts = st.one_of(
    st.text(max_size=80),
    st.text(alphabet="ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\r\n ", max_size=120),
    st.builds(with_header, st.sampled_from(HEADERS), st.integers(-2, 2), st.binary(max_size=200)).map(bytes.decode),
    st.builds(lambda content, cut: content[:cut], st.builds(
        with_header, st.sampled_from(HEADERS), st.just(0), st.binary(max_size=100)).map(bytes.decode),
        st.integers(0, 200)),
)


@given(texts, st.sampled_from((None,) + meridel.KINDS))
def test_check_never_raises(text, kind):
    report = meridel.check(text, kind=kind)
    assert report["verdict"] in ("clean", "damaged", "unknown")
    assert report["clean"] == (report["verdict"] == "clean")
    for cls in meridel.RECORD_CLASSES.values():
        cls.from_content(text)  # reading never fails either
    if report["verdict"] == "clean" and report["notes"] == []:
        record = meridel.RECORD_CLASSES[report["kind"]].from_content(text)
        assert record.to_content() == text


@given(st.lists(texts, max_size=40), st.integers(1, 8))
def test_check_many_equals_check_one_by_one(contents, jobs):
    assert meridel.check_many(contents, jobs=jobs) == [meridel.check(c) for c in contents]
