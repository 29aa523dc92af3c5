"""Type stubs of the package meridel (the extension module meridel._meridel).

The types are written here; every docstring is the module's own, written in
the C++ bindings and copied in by python/tools/stubs.py, which also checks
that names and parameters agree with the built module."""

import uuid
from typing import Any, ClassVar, Iterable, NamedTuple, Optional, Sequence, Tuple, Type, Union

__version__: str

Content = Union[str, bytes]
Kind = Optional[str]  # "node-id", "sheet-metal", "asset", "notification" or None

KINDS: Tuple[str, ...]
RECORD_CLASSES: dict[str, Type[Any]]

def decode(content: Content, kind: Kind = None) -> dict[str, Any]:
    """decode(content, kind=None) -> dict

    The record a content string holds, as `mdl-content decode` prints it:
    json.loads(the tool's output) == meridel.decode(content). kind ("node-id",
    "sheet-metal", "asset" or "notification") reads the payload as that kind
    whatever the header name says. Damage does not raise: the values are what the
    library reads. Raises ValueError, with the tool's message, when the header
    names no known kind and no kind is given, or for an unknown kind name.
    """

def encode(record: dict[str, Any]) -> str:
    """encode(record: dict) -> str

    The content string of a record given in the JSON shape of decode, as
    `mdl-content encode` prints it. Raises ValueError with the tool's message (and
    the JSON path of the fault) for an unknown member, a missing one, a value of
    the wrong type or out of range; TypeError for a Python object with no JSON form.
    """

def check(content: Content, kind: Kind = None) -> dict[str, Any]:
    """check(content, kind=None) -> dict

    The checking read's verdict on a content string, as `mdl-content check` prints
    it for one line (without "line"): at least "kind", "clean" (bool), "verdict"
    ("clean", "damaged" or "unknown") and "notes" (a list). Never raises on any
    text: damage and an unknown kind are in the result. kind forces the kind.
    """

def decode_many(
    contents: Iterable[Content], kind: Kind = None, jobs: Optional[int] = None
) -> list[dict[str, Any]]:
    """decode_many(contents, kind=None, jobs=None) -> list[dict]

    [decode(c, kind) for c in contents], computed on `jobs` threads (None: one per
    CPU this process may run on) with the GIL released; results in input order.
    The first item (in input order) that decode would refuse raises ValueError
    "item N: <message>". jobs and Ctrl-C: see check_many.
    """

def encode_many(records: Iterable[dict[str, Any]], jobs: Optional[int] = None) -> list[str]:
    """encode_many(records, jobs=None) -> list[str]

    [encode(r) for r in records], computed on `jobs` threads (None: one per CPU
    this process may run on) with the GIL released; results in input order. The
    first refused item raises ValueError (or TypeError) "item N: <message>". jobs
    and Ctrl-C: see check_many.
    """

def check_many(
    contents: Iterable[Content], kind: Kind = None, jobs: Optional[int] = None
) -> list[dict[str, Any]]:
    """check_many(contents, kind=None, jobs=None) -> list[dict]

    [check(c, kind) for c in contents], computed on `jobs` threads (None: one per
    CPU this process may run on) with the GIL released; results in input order.
    Use jobs=1 where another layer (Dask, a process pool) supplies the
    parallelism.

    jobs is an int from 1 to 4294967295 (at most 1024 threads run) or None, the
    number of CPUs in the process's affinity mask (on Linux
    len(os.sched_getaffinity(0)), which taskset and cpusets set, not
    os.cpu_count()); another int raises ValueError, anything else TypeError.
    Ctrl-C (or any signal whose handler raises) stops a call on the main thread,
    where Python runs signal handlers, within about a tenth of a second (later
    only by the time one item takes): the threads stop and are joined, and the
    handler's exception, KeyboardInterrupt for Ctrl-C, is raised; there is no
    partial result.
    """

class Asset(NamedTuple):
    """One entry of an asset record's table, in table order.

    key: the key text (str; bytes that are not UTF-8 are kept as lone surrogates,
         as with the 'surrogateescape' error handler)
    first_text, second_text, third_text: wide texts (str)
    asset_guid: uuid.UUID
    """
    key: str
    first_text: str
    second_text: str
    asset_guid: uuid.UUID
    third_text: str

FieldValue = Union[
    None, str, float, int, bool, uuid.UUID, Tuple[uuid.UUID, uuid.UUID], Tuple[bool, int]
]

class NotificationField:
    """A notification field: a field id of the linked field library and a value of
    the id's value type.

    NotificationField(id, value=None); value None gives the library's initial value.
    Values by value type:
      guid-pair        (uuid.UUID guid, uuid.UUID global_guid)
      string           str (lone surrogates kept)
      guid             uuid.UUID
      double           float
      integer          int, -2147483648 to 2147483647
      bool             bool
      cumulative-bool  (bool local, int referenced_count 0 to 4294967295)
      marker           None

    A field is a value: a record holds its own copy of each field added to it and
    hands out copies, so no field is shared between Python and a record. Fields
    compare equal when id and value are (doubles bit for bit).
    """
    def __init__(self, id: int, value: FieldValue = None) -> None: ...
    @property
    def id(self) -> int:
        """The field id (int)."""
    @property
    def name(self) -> str:
        """The field library's name of the id, e.g. 'Comment'."""
    @property
    def value_type(self) -> str:
        """The id's value type: 'guid-pair', 'string', 'guid', 'double', 'integer',
        'bool', 'cumulative-bool' or 'marker'; 'none' for a type above 'marker',
        which content does not define (as mdl-content names them).
        """
    @property
    def value(self) -> FieldValue:
        """The value, in the form of the value type (see the class)."""
    @value.setter
    def value(self, value: FieldValue) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class _Record:
    kind: ClassVar[str]
    type_id: ClassVar[str]
    header_name: ClassVar[str]
    @property
    def version(self) -> int:
        """The header version the last read found (0 for a record made in Python).
        Nothing depends on it and to_content never writes it.
        """
    def to_content(self) -> str:
        """to_content() -> str

        The record's content string, as GetContent writes it (the header version
        written is always 0).
        """
    def __eq__(self, other: object) -> bool: ...

class NodeIdRecord(_Record):
    """The node-id record: a node id, a participant id and a participant GUID.

    NodeIdRecord(node_id=0, participant_id=0, participant_guid=None)
    Both ids are unsigned 32-bit; the GUID is a uuid.UUID (None: the nil GUID).
    Payload: node_id u32, participant_id u32, participant_guid (16 bytes).
    """
    def __init__(
        self, node_id: int = 0, participant_id: int = 0, participant_guid: Optional[uuid.UUID] = None
    ) -> None: ...
    @property
    def node_id(self) -> int:
        """The node id, 0 to 4294967295."""
    @node_id.setter
    def node_id(self, value: int) -> None: ...
    @property
    def participant_id(self) -> int:
        """The participant id, 0 to 4294967295."""
    @participant_id.setter
    def participant_id(self, value: int) -> None: ...
    @property
    def participant_guid(self) -> uuid.UUID:
        """The participant GUID (uuid.UUID)."""
    @participant_guid.setter
    def participant_guid(self, value: uuid.UUID) -> None: ...
    @staticmethod
    def from_content(content: Content) -> "NodeIdRecord":
        """from_content(content) -> NodeIdRecord

        A record read from a content string, as SetContent reads it into a new
        record. Never fails: damage reads as zeros (see meridel.check).
        """
    def read_content(self, content: Content) -> None:
        """read_content(content) -> None

        Reads a content string into this record (SetContent).
        """

class SheetMetalRecord(_Record):
    """The sheet-metal record: one flag, whether the translated object is sheet metal.

    SheetMetalRecord(sheet_metal=False). The flag has no setter, as in the library:
    it is fixed when the record is made and changes only by read_content.
    Payload: one byte, 01 for true, 00 for false.
    """
    def __init__(self, sheet_metal: bool = False) -> None: ...
    @property
    def sheet_metal(self) -> bool:
        """Whether the object is sheet metal (read-only)."""
    @staticmethod
    def from_content(content: Content) -> "SheetMetalRecord":
        """from_content(content) -> SheetMetalRecord

        A record read from a content string, as SetContent reads it into a new
        record (flag false when the payload holds no byte).
        """
    def read_content(self, content: Content) -> None:
        """read_content(content) -> None

        Reads a content string into this record (SetContent); a payload with no
        byte leaves the flag as it was.
        """

# An asset key holding a zero byte raises ValueError wherever a key is given
# (content stores a key up to its first zero byte).
AssetLike = Union[Asset, Tuple[Union[str, bytes], str, str, Optional[uuid.UUID], str]]

class AssetRecord(_Record):
    """The asset record: an opaque byte blob and a table of assets, each key mapping
    to three wide texts and a GUID.

    AssetRecord(blob=b"", assets=()); assets is an iterable of Asset or of
    5-tuples (key, first_text, second_text, asset_guid, third_text), added in
    order with add_asset.

    The table keeps insertion order. add_asset replaces the values of the first
    entry with an equal key, or appends; a read appends every stored asset, so a
    table read from content can hold equal keys, and get_asset finds the first.
    Content holds a key up to its first zero byte, so a key holding one is
    refused with ValueError wherever a key is given (add_asset, get_asset, assets
    and the constructor).
    """
    def __init__(self, blob: bytes = b"", assets: Iterable[AssetLike] = ()) -> None: ...
    @property
    def blob(self) -> bytes:
        """The opaque blob (bytes); setting it replaces the whole blob."""
    @blob.setter
    def blob(self, value: bytes) -> None: ...
    @property
    def assets(self) -> list[Asset]:
        """The asset table, a list of Asset in table order (equal keys included).
        Setting it empties the table and adds the given assets with add_asset.
        """
    @assets.setter
    def assets(self, assets: Iterable[AssetLike]) -> None: ...
    @property
    def asset_count(self) -> int:
        """The number of entries in the table."""
    def add_asset(
        self,
        key: Union[str, bytes],
        first_text: str = "",
        second_text: str = "",
        asset_guid: Optional[uuid.UUID] = None,
        third_text: str = "",
    ) -> None:
        """add_asset(key, first_text='', second_text='', asset_guid=None, third_text='') -> None

        Stores the values under key (str or bytes): replaces those of the first
        entry with an equal key, else appends an entry. asset_guid None: nil GUID.
        A key holding a zero byte raises ValueError (content stores a key up to its
        first zero byte), and the table is left as it was.
        """
    def get_asset(self, key: Union[str, bytes]) -> Optional[Asset]:
        """get_asset(key) -> Asset | None

        The Asset of the first entry with an equal key, or None.
        A key holding a zero byte raises ValueError, as in add_asset: no entry can hold one.
        """
    @staticmethod
    def from_content(content: Content) -> "AssetRecord":
        """from_content(content) -> AssetRecord

        A record read from a content string, as SetContent reads it into a new record.
        """
    def read_content(self, content: Content) -> None:
        """read_content(content) -> None

        Reads a content string into this record (SetContent): replaces the blob
        and appends the stored assets to the table.
        """

class NotificationRecord(_Record):
    """The notification record: three lists of notification fields (general, DV and
    PR), an active DV id and name and an active PR id and name.

    NotificationRecord(general_fields=(), dv_fields=(), pr_fields=(),
                       active_dv_id=None, active_pr_id=None,
                       active_dv_name="", active_pr_name="")

    Ownership is handled here: the record keeps its own copy of every field given
    to it, owns the fields a read creates, and deletes them all with itself. The
    list properties hand out copies; change a field by setting the list again.
    Reading appends to the three lists and replaces the ids and names. Names and
    field strings are written up to their first NUL.
    """
    def __init__(
        self,
        general_fields: Iterable[NotificationField] = (),
        dv_fields: Iterable[NotificationField] = (),
        pr_fields: Iterable[NotificationField] = (),
        active_dv_id: Optional[uuid.UUID] = None,
        active_pr_id: Optional[uuid.UUID] = None,
        active_dv_name: str = "",
        active_pr_name: str = "",
    ) -> None: ...
    @property
    def general_fields(self) -> list[NotificationField]:
        """The general list: a list of NotificationField copies."""
    @general_fields.setter
    def general_fields(self, fields: Iterable[NotificationField]) -> None: ...
    @property
    def dv_fields(self) -> list[NotificationField]:
        """The DV list: a list of NotificationField copies."""
    @dv_fields.setter
    def dv_fields(self, fields: Iterable[NotificationField]) -> None: ...
    @property
    def pr_fields(self) -> list[NotificationField]:
        """The PR list: a list of NotificationField copies."""
    @pr_fields.setter
    def pr_fields(self, fields: Iterable[NotificationField]) -> None: ...
    @property
    def active_dv_id(self) -> uuid.UUID:
        """The active DV id (uuid.UUID)."""
    @active_dv_id.setter
    def active_dv_id(self, value: uuid.UUID) -> None: ...
    @property
    def active_pr_id(self) -> uuid.UUID:
        """The active PR id (uuid.UUID)."""
    @active_pr_id.setter
    def active_pr_id(self, value: uuid.UUID) -> None: ...
    @property
    def active_dv_name(self) -> str:
        """The active DV name (str; kept whole in memory, written up to its first NUL)."""
    @active_dv_name.setter
    def active_dv_name(self, value: str) -> None: ...
    @property
    def active_pr_name(self) -> str:
        """The active PR name (str; kept whole in memory, written up to its first NUL)."""
    @active_pr_name.setter
    def active_pr_name(self, value: str) -> None: ...
    def add_field(self, field: NotificationField) -> None:
        """add_field(field) -> None

        Appends a copy of field to the general list.
        """
    def add_dv_field(self, field: NotificationField) -> None:
        """add_dv_field(field) -> None

        Appends a copy of field to the DV list.
        """
    def add_pr_field(self, field: NotificationField) -> None:
        """add_pr_field(field) -> None

        Appends a copy of field to the PR list.
        """
    def all_fields(self, with_dv: bool = True, with_pr: bool = True) -> list[NotificationField]:
        """all_fields(with_dv=True, with_pr=True) -> list[NotificationField]

        The PR list if with_pr, then the DV list if with_dv, then the general list.
        """
    def clear(self) -> None:
        """clear() -> None

        Empties the three lists, resets both ids to the nil GUID and both names to
        empty (the version read stays).
        """
    def change_key(self, snapshot_version: int = 2) -> str:
        """change_key(snapshot_version=2) -> str

        The record's change key for a snapshot version (0, 1 or 2); empty for 1.
        """
    @staticmethod
    def from_content(content: Content) -> "NotificationRecord":
        """from_content(content) -> NotificationRecord

        A record read from a content string, as SetContent reads it into a new
        record. Entries the linked field library does not know are dropped (see
        meridel.check).
        """
    def read_content(self, content: Content) -> None:
        """read_content(content) -> None

        Reads a content string into this record (SetContent): appends the stored
        fields to the three lists and replaces the ids and names.
        """
