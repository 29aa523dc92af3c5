"""Shared fixtures: the repository's example content strings, damaged variants
of them, and the mdl-content binary to hold the package against.

The tool is found through MERIDEL_MDL_CONTENT (set by ctest and run-tests.sh),
else in build/default/tools/; tests that need it are skipped without it.
"""

import base64
import os
import shutil
import subprocess
from pathlib import Path

import pytest
from hypothesis import HealthCheck, settings

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "tools" / "examples"

# Bounded so that the property tests take seconds; fixed examples under CI.
settings.register_profile(
    "meridel",
    max_examples=150,
    deadline=None,
    database=None,
    derandomize=os.environ.get("CI") == "true",
    suppress_health_check=[HealthCheck.too_slow],
)
settings.load_profile("meridel")


def example_contents():
    """{kind name: content string} of the bundled one-record examples (named
    after their kind; mixed.txt holds one content string a line)."""
    kinds = ("node-id", "sheet-metal", "asset", "notification")
    return {kind: (EXAMPLES / f"{kind}.txt").read_text().strip() for kind in kinds}


def damaged_variants(content):
    """Content strings made from a valid one by the damage hosts meet: cut
    short (at every Base64 group and in the middle of one), a bad character,
    a blank, a line break, and the decoded bytes with a byte changed."""
    variants = [content[:n] for n in range(0, len(content), 3)]
    variants += [content + "A", content + "AAAA", " " + content, content[:8] + "\n" + content[8:]]
    variants += [content[:10] + "*" + content[11:], content.replace("A", "=", 1)]
    raw = bytearray(base64.b64decode(content))
    for offset in (0, 4, len(raw) // 2, len(raw) - 1):
        changed = bytearray(raw)
        changed[offset] ^= 0xFF
        variants.append(base64.b64encode(bytes(changed)).decode())
    variants.append(base64.b64encode(bytes(raw) + b"\x00\x01").decode())
    return variants


@pytest.fixture(scope="session")
def examples():
    return example_contents()


@pytest.fixture(scope="session")
def corpus(examples):
    """Every example and many damaged variants of each, in a fixed order."""
    texts = []
    for content in examples.values():
        texts.append(content)
        texts.extend(damaged_variants(content))
    texts += ["", "=", "AAAA", "not base64 at all", "Zm9v YmFy"]
    return texts


def find_tool():
    configured = os.environ.get("MERIDEL_MDL_CONTENT")
    if configured:
        return configured
    for candidate in (ROOT / "build" / "default" / "tools" / "mdl-content",):
        if candidate.exists():
            return str(candidate)
    return shutil.which("mdl-content")


class Tool:
    """Runs mdl-content; returns (exit code, stdout, stderr)."""

    def __init__(self, path):
        self.path = path

    def run(self, *args, stdin=None):
        done = subprocess.run(
            [self.path, *args], input=stdin, capture_output=True, text=True, timeout=60
        )
        return done.returncode, done.stdout, done.stderr


@pytest.fixture(scope="session")
def tool():
    path = find_tool()
    if not path:
        pytest.skip("mdl-content not built (set MERIDEL_MDL_CONTENT)")
    return Tool(path)


def pytest_report_header(config):
    import meridel

    return f"meridel {meridel.__version__} from {Path(meridel.__file__).parent}"


def pytest_sessionstart(session):
    # run-tests.sh checks that the second run tests the installed package, not
    # the sources beside the tests.
    if os.environ.get("MERIDEL_EXPECT_INSTALLED"):
        import meridel

        assert "site-packages" in meridel.__file__, meridel.__file__
