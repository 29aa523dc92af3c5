"""The record classes: values, content strings, equality, ownership."""

import base64
import pickle
import re
import struct
import uuid

import pytest

import meridel
from meridel import (
    Asset,
    AssetRecord,
    NodeIdRecord,
    NotificationField,
    NotificationRecord,
    SheetMetalRecord,
)

GUID = uuid.UUID("0a0b0c0d-1a1b-2a2b-3a3b-4a4b4c4d4e4f")
NIL = uuid.UUID(int=0)
ALL_CLASSES = [NodeIdRecord, SheetMetalRecord, AssetRecord, NotificationRecord]


def payload(content, header_name):
    """The payload bytes of a content string (after the record header)."""
    raw = base64.b64decode(content)
    (length,) = struct.unpack_from("<I", raw)
    assert raw[4 : 4 + length].decode() == header_name
    return raw[4 + length + 4 :]


def content_of(header_name, payload_bytes, version=0):
    name = header_name.encode()
    raw = struct.pack("<I", len(name)) + name + struct.pack("<i", version) + payload_bytes
    return base64.b64encode(raw).decode()


@pytest.mark.parametrize(
    "cls, kind, type_id",
    [
        (NodeIdRecord, "node-id", "F05BF89C-E20A-4282-A289-E8A5AF97BAA5"),
        (SheetMetalRecord, "sheet-metal", "5F7F5BC8-A032-4C23-8AE7-86E6E7B9A64C"),
        (AssetRecord, "asset", "7D37DCE5-B727-4a43-8E21-5832461DE44F"),
        (NotificationRecord, "notification", "C2F85F55-1A2F-4aae-96F5-292D2C207A67"),
    ],
)
def test_class_attributes_name_the_kind(cls, kind, type_id):
    assert cls.kind == kind and cls().kind == kind
    assert cls.type_id == type_id
    assert cls.header_name == "MeridelExtensionData::" + {
        "node-id": "MdlNodeIdExtensionData",
        "sheet-metal": "MdlSheetMetalExtensionData",
        "asset": "MdlSelvaneExtensionData",
        "notification": "MdlNfyNotificationExtensionData",
    }[kind]
    assert meridel.RECORD_CLASSES[kind] is cls
    assert cls.__module__ == "meridel"


@pytest.mark.parametrize("cls", ALL_CLASSES)
def test_records_read_the_bundled_examples_as_decode_does(cls, examples):
    content = examples[cls.kind]
    record = cls.from_content(content)
    assert record.to_content() == content
    assert cls.from_content(content) == record
    assert meridel.encode(meridel.decode(content)) == content
    assert pickle.loads(pickle.dumps(record)) == record
    assert repr(record).startswith(cls.__name__ + "(")


def test_node_id_values_and_payload():
    record = NodeIdRecord(7, 258, GUID)
    assert payload(record.to_content(), NodeIdRecord.header_name) == bytes.fromhex(
        "07000000 02010000 0D0C0B0A2B2A1B1A4B4A3B3A4F4E4D4C"
    )
    assert (record.node_id, record.participant_id, record.participant_guid) == (7, 258, GUID)
    assert repr(record) == (
        "NodeIdRecord(node_id=7, participant_id=258, "
        "participant_guid=UUID('0a0b0c0d-1a1b-2a2b-3a3b-4a4b4c4d4e4f'))"
    )
    record.node_id = 4294967295
    record.participant_guid = "0A0B0C0D-1A1B-2A2B-3A3B-4A4B4C4D4E40"
    back = NodeIdRecord.from_content(record.to_content())
    assert back.node_id == 4294967295
    assert back.participant_guid == uuid.UUID("0a0b0c0d-1a1b-2a2b-3a3b-4a4b4c4d4e40")
    assert isinstance(back.participant_guid, uuid.UUID)
    assert NodeIdRecord() == NodeIdRecord(0, 0, NIL) != record


def test_short_payloads_read_as_the_library_reads_them():
    # Ids only: the GUID is four zero words.
    record = NodeIdRecord.from_content(content_of(NodeIdRecord.header_name, bytes(range(1, 9))))
    assert (record.node_id, record.participant_id, record.participant_guid) == (
        0x04030201, 0x08070605, NIL)
    # No payload byte: the flag stays false; any byte but 00 reads as true.
    assert not SheetMetalRecord.from_content(content_of(SheetMetalRecord.header_name, b"")).sheet_metal
    assert SheetMetalRecord.from_content(content_of(SheetMetalRecord.header_name, b"\x02")).sheet_metal
    # A header version is kept, and never written.
    versioned = NodeIdRecord.from_content(content_of(NodeIdRecord.header_name, bytes(24), version=5))
    assert versioned.version == 5 and NodeIdRecord.from_content(versioned.to_content()).version == 0
    # Text that is not Base64 reads as empty data; never an exception.
    assert NodeIdRecord.from_content("%%%") == NodeIdRecord()


@pytest.mark.parametrize(
    "make, error",
    [
        (lambda: NodeIdRecord(node_id=-1), ValueError),
        (lambda: NodeIdRecord(participant_id=2**32), ValueError),
        (lambda: NodeIdRecord(node_id="7"), TypeError),
        (lambda: NodeIdRecord(participant_guid=123), TypeError),
        (lambda: NodeIdRecord(participant_guid="not a guid"), ValueError),
        (lambda: SheetMetalRecord(1), TypeError),
        (lambda: AssetRecord(blob="text"), TypeError),
        (lambda: AssetRecord(assets=[("k", "a", "b")]), ValueError),
        (lambda: AssetRecord(assets=[(1, "a", "b", None, "c")]), TypeError),
        (lambda: NotificationField(9), ValueError),
        (lambda: NotificationField(1, 5), TypeError),
        (lambda: NotificationField(4, 2**31), ValueError),
        (lambda: NotificationField(7, "x"), TypeError),
        (lambda: NotificationRecord(general_fields=["field"]), TypeError),
        (lambda: NotificationRecord(active_dv_name=b"bytes"), TypeError),
        (lambda: NodeIdRecord.from_content(42), TypeError),
    ],
)
def test_wrong_values_raise(make, error):
    with pytest.raises(error):
        make()


def test_sheet_metal_flag_is_fixed_but_reads_change_it():
    record = SheetMetalRecord(True)
    assert record.sheet_metal
    with pytest.raises(AttributeError):
        record.sheet_metal = False
    assert payload(record.to_content(), SheetMetalRecord.header_name) == b"\x01"
    assert record.to_content() == (
        "MAAAAE1lcmlkZWxFeHRlbnNpb25EYXRhOjpNZGxTaGVldE1ldGFsRXh0ZW5zaW9uRGF0YQAAAAAB")
    record.read_content(SheetMetalRecord(False).to_content())
    assert not record.sheet_metal
    record = SheetMetalRecord(True)
    record.read_content(content_of(SheetMetalRecord.header_name, b""))
    assert record.sheet_metal
    assert repr(record) == "SheetMetalRecord(sheet_metal=True)"


def test_asset_table_keeps_order_and_the_library_rules():
    record = AssetRecord(b"\x01\x02\x03", [("A1", "ab", "", GUID, "x")])
    assert payload(record.to_content(), AssetRecord.header_name) == bytes.fromhex(
        "03000000 010203 01000000 02000000 4131 02000000 61006200 00000000"
        " 0D0C0B0A2B2A1B1A4B4A3B3A4F4E4D4C 01000000 7800")
    record.add_asset("B", "b1")
    record.add_asset("A1", "again")  # replaces the first A1's values, keeps its place
    assert [a.key for a in record.assets] == ["A1", "B"]
    assert record.get_asset("A1") == Asset("A1", "again", "", NIL, "")
    assert record.get_asset("missing") is None
    assert record.asset_count == 2

    # A read appends with no merging: equal keys become two entries, and a
    # lookup finds the first.
    grown = AssetRecord(assets=[("K1", "1", "", None, ""), ("K2", "2", "", None, "")])
    grown.read_content(AssetRecord(b"\xff", [("K2", "read", "", None, ""), ("K3", "3", "", None, "")]).to_content())
    assert [(a.key, a.first_text) for a in grown.assets] == [
        ("K1", "1"), ("K2", "2"), ("K2", "read"), ("K3", "3")]
    assert grown.get_asset("K2").first_text == "2"
    assert grown.blob == b"\xff"
    twice = AssetRecord.from_content(grown.to_content())
    assert twice == grown and twice.asset_count == 4
    assert meridel.encode(meridel.decode(grown.to_content())) == grown.to_content()

    # Setting the table replaces it through add_asset; the blob stays.
    grown.assets = [Asset("Z", "", "", NIL, ""), ("Z", "second", "", None, "")]
    assert grown.assets == [Asset("Z", "second", "", NIL, "")] and grown.blob == b"\xff"
    grown.blob = bytearray(b"\x00\x01")
    assert grown.blob == b"\x00\x01"


def test_asset_keys_that_are_not_utf8_survive():
    raw_key = b"\xff\xfek"
    record = AssetRecord(assets=[(raw_key, "", "", None, "")])
    key = record.assets[0].key
    assert key == raw_key.decode("utf-8", "surrogateescape")
    assert record.get_asset(key) is not None and record.get_asset(raw_key) is not None
    assert AssetRecord.from_content(record.to_content()) == record


@pytest.mark.parametrize("key", ["a\x00b", "a\x00", "\x00", b"a\x00c", b"\x00"])
def test_asset_keys_holding_a_zero_byte_are_refused(key):
    # Content holds a key up to its first zero byte: "a\0b" and "a\0c" would
    # both come back as "a", so no such key gets into a table, and none can be
    # looked up (no entry can hold one).
    record = AssetRecord(assets=[("a", "kept", "", None, "")])
    content = record.to_content()
    words = "cannot hold a zero byte (the library writes up to the first)"
    for attempt in (
        lambda: record.add_asset(key, "other"),
        lambda: setattr(record, "assets", [("b", "", "", None, ""), (key, "", "", None, "")]),
        lambda: record.get_asset(key),
        lambda: AssetRecord(assets=[(key, "", "", None, "")]),
    ):
        with pytest.raises(ValueError, match="^" + re.escape("an asset key " + words) + "$"):
            attempt()
    assert record.to_content() == content and record.asset_count == 1

    # mdl-content's encode refuses it in the same words.
    document = meridel.decode(content)
    document["assets"][0]["key"] = key if isinstance(key, str) else {"bytes": key.hex()}
    with pytest.raises(ValueError) as raised:
        meridel.encode(document)
    assert str(raised.value).endswith("key: a key " + words)


@pytest.mark.parametrize(
    "text, units",
    [
        ("plain", "plain".encode("utf-16-le")),
        ("\U0001F600", b"\x3d\xd8\x00\xde"),  # stored as a surrogate pair
        ("a\ud800b", b"a\x00\x00\xd8b\x00"),  # a lone surrogate is kept
        ("\udfff", b"\xff\xdf"),
    ],
)
def test_wide_texts_keep_every_code_unit(text, units):
    record = AssetRecord(assets=[("k", text, "", None, "")])
    raw = payload(record.to_content(), AssetRecord.header_name)
    assert units in raw
    back = AssetRecord.from_content(record.to_content())
    assert back.assets[0].first_text == text
    named = NotificationRecord(active_dv_name=text)
    assert NotificationRecord.from_content(named.to_content()).active_dv_name == text


FIELDS = [
    NotificationField(0, (GUID, NIL)),
    NotificationField(1, "comment \ud800"),
    NotificationField(2, GUID),
    NotificationField(3, -0.0),
    NotificationField(4, -7),
    NotificationField(5, True),
    NotificationField(6, (True, 4294967295)),
    NotificationField(7),
    NotificationField(8, "title"),
]


def test_notification_fields_are_values():
    assert [(f.id, f.name, f.value_type) for f in FIELDS[:3]] == [
        (0, "Link", "guid-pair"), (1, "Comment", "string"), (2, "Owner", "guid")]
    assert [f.value_type for f in FIELDS[3:]] == [
        "double", "integer", "bool", "cumulative-bool", "marker", "string"]
    assert NotificationField(3) == NotificationField(3, 0.0) != NotificationField(3, -0.0)
    assert NotificationField(3, float("nan")) == NotificationField(3, float("nan"))
    assert NotificationField(1).value == "" and NotificationField(7).value is None
    field = NotificationField(4, 1)
    field.value = 2
    assert field == NotificationField(4, 2) and repr(field) == "NotificationField(4, 2)"
    assert pickle.loads(pickle.dumps(FIELDS[0])) == FIELDS[0]


def test_notification_round_trip_and_list_order():
    record = NotificationRecord(FIELDS[:4], FIELDS[4:6], FIELDS[6:], GUID, NIL, "dv", "pr \ud800")
    back = NotificationRecord.from_content(record.to_content())
    assert back == record
    assert back.general_fields == FIELDS[:4] and back.pr_fields == FIELDS[6:]
    assert (back.active_dv_id, back.active_pr_name) == (GUID, "pr \ud800")
    g, d, p = record.general_fields, record.dv_fields, record.pr_fields
    assert record.all_fields() == p + d + g
    assert record.all_fields(with_dv=True, with_pr=False) == d + g
    assert record.all_fields(with_dv=False, with_pr=True) == p + g
    assert record.all_fields(False, False) == g
    assert record.change_key() == back.change_key() != ""
    assert record.change_key(1) == ""


def test_notification_record_owns_its_fields():
    field = NotificationField(1, "mine")
    record = NotificationRecord()
    record.add_field(field)
    record.add_dv_field(field)
    field.value = "changed"  # the record holds its own copy
    assert record.general_fields == [NotificationField(1, "mine")]
    copy = record.general_fields[0]
    copy.value = "edited"  # and hands out copies
    assert record.general_fields[0].value == "mine"
    record.dv_fields = [copy, copy]
    assert record.dv_fields == [copy, copy] and record.general_fields[0].value == "mine"
    # A read appends to the lists and replaces ids and names.
    record.active_dv_name = "before"
    record.read_content(NotificationRecord([NotificationField(5, True)], active_pr_id=GUID).to_content())
    assert record.general_fields == [NotificationField(1, "mine"), NotificationField(5, True)]
    assert (record.active_dv_name, record.active_pr_id) == ("", GUID)
    record.clear()
    assert record == NotificationRecord()


def test_names_with_nul_are_kept_in_memory_and_cut_when_written():
    record = NotificationRecord(active_dv_name="ab\x00cd", general_fields=[NotificationField(1, "x\x00y")])
    assert record.active_dv_name == "ab\x00cd"
    back = NotificationRecord.from_content(record.to_content())
    assert back.active_dv_name == "ab" and back.general_fields[0].value == "x"
    assert back != record


def test_dropped_and_overshooting_entries_never_fail():
    # An entry whose id is unknown (9), value type 1, 3 units: consumed and
    # dropped; the next entry reads correctly.
    entries = (struct.pack("<IB", 9, 1) + struct.pack("<I", 3) + "abc".encode("utf-16-le")
               + struct.pack("<IBi", 4, 4, 42))
    body = struct.pack("<I", 2) + entries + struct.pack("<II", 0, 0) + bytes(32) + bytes(8)
    record = NotificationRecord.from_content(content_of(NotificationRecord.header_name, body))
    assert record.general_fields == [NotificationField(4, 42)]
    # A count far beyond the data reads a bounded number of entries.
    huge = struct.pack("<I", 0xFFFFFFFF)
    record = NotificationRecord.from_content(content_of(NotificationRecord.header_name, huge))
    assert 0 < len(record.general_fields) <= 1024
    assets = AssetRecord.from_content(content_of(AssetRecord.header_name, struct.pack("<Ii", 0, 0x7FFFFFFF)))
    assert 0 < assets.asset_count <= 1024


@pytest.mark.parametrize("cls", ALL_CLASSES)
def test_equality_is_by_kind_and_value(cls):
    assert cls() == cls()
    assert (cls() == object()) is False
    others = [c() for c in ALL_CLASSES if c is not cls]
    assert all(cls() != other for other in others)
    with pytest.raises(TypeError):
        hash(cls())


def test_help_reads_well():
    doc = NodeIdRecord.__doc__
    assert "node id" in doc and "uuid.UUID" in doc
    assert AssetRecord.add_asset.__doc__.startswith("add_asset(key,")
    assert meridel.check_many.__doc__.startswith("check_many(contents, kind=None, jobs=None)")
