"""Builds the extension module meridel._meridel with the project's CMake build.

`pip install --no-build-isolation --no-index ./python` runs this with the
interpreter of the environment that installs it. The module is the CMake
target meridel_python (python/CMakeLists.txt): the library's and mdl-content's
objects linked statically into one module, so nothing else needs installing.
It needs cmake, a C++17 compiler, pybind11-dev, nlohmann-json3-dev and
libcli11-dev (scripts/install-deps.sh installs them all); no network.

Environment: MERIDEL_CMAKE_ARGS adds arguments to the CMake configuration;
MERIDEL_BUILD_JOBS sets the build's parallelism (default: the number of cores).
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", text)
    return match.group(1) if match else "0"


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        if not (ROOT / "meridel").is_dir() or not (ROOT / "CMakeLists.txt").is_file():
            raise RuntimeError(
                f"meridel: the C++ sources are not beside {HERE} (expected {ROOT}/CMakeLists.txt); "
                "install from a checkout of the repository: pip install ./python"
            )
        cmake = shutil.which("cmake")
        if cmake is None:
            raise RuntimeError("meridel: cmake is needed to build the module (scripts/install-deps.sh)")
        build_dir = Path(self.build_temp).resolve() / "cmake"
        build_dir.mkdir(parents=True, exist_ok=True)
        configure = [
            cmake, "-S", str(ROOT), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DMERIDEL_PYTHON=ON",
            "-DMERIDEL_BUILD_TESTS=OFF",
            "-DMERIDEL_BUILD_EXAMPLES=OFF",
            "-DMERIDEL_INSTALL=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        if shutil.which("ninja") and not (build_dir / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        configure += shlex.split(os.environ.get("MERIDEL_CMAKE_ARGS", ""))
        jobs = os.environ.get("MERIDEL_BUILD_JOBS", str(os.cpu_count() or 1))
        subprocess.run(configure, check=True)
        subprocess.run(
            [cmake, "--build", str(build_dir), "--target", "meridel_python", "--parallel", jobs],
            check=True,
        )
        built = list((build_dir / "python" / "meridel").glob("_meridel*" + _suffix()))
        if len(built) != 1:
            raise RuntimeError(f"meridel: expected one built module in {build_dir}/python/meridel")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


def _suffix():
    import sysconfig

    return sysconfig.get_config_var("EXT_SUFFIX") or ".so"


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("meridel._meridel")],
    cmdclass={"build_ext": CMakeBuild},
)
