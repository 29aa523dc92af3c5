"""Records, content strings and checks of the Meridel extension-data library.

One class per record kind (NodeIdRecord, SheetMetalRecord, AssetRecord,
NotificationRecord), each reading and writing through the library itself, and
the functions of the ``mdl-content`` tool: decode, encode and check of one
content string, and decode_many, encode_many and check_many, which release the
GIL and use every core, for many at once.
"""

from meridel._meridel import (
    Asset,
    AssetRecord,
    NodeIdRecord,
    NotificationField,
    NotificationRecord,
    SheetMetalRecord,
    __version__,
    check,
    check_many,
    decode,
    decode_many,
    encode,
    encode_many,
)

#: The record kinds by name, as ``kind`` arguments and the tool's JSON name them.
RECORD_CLASSES = {
    cls.kind: cls for cls in (NodeIdRecord, SheetMetalRecord, AssetRecord, NotificationRecord)
}
#: "node-id", "sheet-metal", "asset", "notification".
KINDS = tuple(RECORD_CLASSES)

__all__ = [
    "Asset",
    "AssetRecord",
    "KINDS",
    "NodeIdRecord",
    "NotificationField",
    "NotificationRecord",
    "RECORD_CLASSES",
    "SheetMetalRecord",
    "check",
    "check_many",
    "decode",
    "decode_many",
    "encode",
    "encode_many",
]
