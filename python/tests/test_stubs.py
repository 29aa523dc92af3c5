"""The type stubs (meridel/__init__.pyi) against the built module, as
python/tools/stubs.py fills and checks them, and the signatures that
inspect.signature and help() show."""

import inspect
import pydoc
import types
from pathlib import Path

import pytest

import meridel

PYTHON = Path(__file__).resolve().parents[1]
STUB = PYTHON / "meridel" / "__init__.pyi"
TOOL = PYTHON / "tools" / "stubs.py"


@pytest.fixture(scope="module")
def stubs():
    """The tool as a module of its own, kept out of sys.modules."""
    module = types.ModuleType("stubs")
    module.__file__ = str(TOOL)
    exec(compile(TOOL.read_text(encoding="utf-8"), str(TOOL), "exec"), module.__dict__)
    return module


@pytest.fixture(scope="module")
def stub_text():
    return STUB.read_text(encoding="utf-8")


def test_the_stubs_agree_with_the_module(stubs, stub_text):
    assert stubs.problems(stub_text, meridel) == []
    assert stubs.render(stub_text, meridel) == stub_text, "run python/tools/stubs.py"


def test_docstrings_are_filled_in_where_there_are_none(stubs, stub_text, monkeypatch):
    with monkeypatch.context() as patch:
        patch.setattr(stubs, "runtime_doc", lambda obj: None)
        bare = stubs.render(stub_text, meridel)
    assert '"""' not in bare.split('"""', 2)[2]  # only the stub file's own docstring is left
    assert stubs.render(bare, meridel) == stub_text


# Each row changes the stubs as an edit of the bindings or of the stubs alone
# would, and names what the check must then report.
@pytest.mark.parametrize(
    "old, new, reported",
    [
        ("def get_asset(self, key:", "def get_asset(self, name:",
         "AssetRecord.get_asset: the stubs give"),
        ("snapshot_version: int = 2", "snapshot_version: int = 0",
         "NotificationRecord.change_key: the stubs give"),
        ("def __init__(self, sheet_metal: bool = False)", "def __init__(self, sheet_metal: int = 0)",
         "SheetMetalRecord.__init__: the stubs give"),
        ("def clear(self)", "def clear_all(self)", "NotificationRecord.clear: in the module, not declared"),
        ("def clear(self)", "def clear_all(self)", "NotificationRecord.clear_all: declared in the stubs, not in"),
        ("def encode(record", "def encode_one(record", "encode: in the module, not declared"),
        ("Appends a copy of field to the DV list.", "Appends a copy of field to the PR list.",
         "NotificationRecord.add_dv_field: the docstring differs from the module's"),
        ("    @node_id.setter\n    def node_id(self, value: int) -> None: ...\n", "",
         "NodeIdRecord.node_id: a setter in the stubs and in NodeIdRecord, or in neither"),
        ("    @property\n    def sheet_metal(self) -> bool:", "    def sheet_metal(self) -> bool:",
         "SheetMetalRecord.sheet_metal: a property; declare it with @property"),
        ("    def to_content(self) -> str:",
         "    def read_content(self, content: Content) -> None: ...\n    def to_content(self) -> str:",
         "_Record.read_content: the docstring differs between NodeIdRecord, SheetMetalRecord"),
    ],
)
def test_the_check_reports_each_disagreement(stubs, stub_text, old, new, reported):
    assert stub_text.count(old) == 1
    found = stubs.problems(stub_text.replace(old, new), meridel)
    assert any(problem.startswith(reported) for problem in found), found


def test_the_check_reports_a_docstring_that_misnames_a_parameter(stubs):
    def scale(value, factor=2):
        """scale(value, times=2) -> float"""

    module = types.SimpleNamespace(__all__=["scale"], __version__="0", scale=scale)
    text = f'__version__: str\ndef scale(value: float, factor: int = 2) -> float:\n    """{scale.__doc__}"""\n'
    assert stubs.problems(text, module) == [
        "scale: its docstring shows (value, times=2), the module has (value, factor=2)"]


def test_inspect_and_help_show_the_parameters():
    assert str(inspect.signature(meridel.check_many)) == "(contents, kind=None, jobs=None)"
    assert str(inspect.signature(meridel.NotificationField)) == "(id, value=None)"
    assert str(inspect.signature(meridel.AssetRecord().add_asset)) == \
        "(key, first_text='', second_text='', asset_guid=None, third_text='')"
    text = pydoc.render_doc(meridel.NodeIdRecord, renderer=pydoc.plaintext)
    assert "NodeIdRecord(node_id=0, participant_id=0, participant_guid=None)\n |  \n |  The node-id" in text
    assert "read_content(self, content)\n |      read_content(content) -> None" in text
