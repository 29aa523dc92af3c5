#!/usr/bin/env bash
# Builds the Python package both ways and runs its pytest suite against each:
#   1. CMake with -DMERIDEL_PYTHON=ON in build/python: the suite runs against
#      the package laid out in the build tree, beside the mdl-content built
#      there (the interpreter is the one CMake chose, Debian's /usr/bin/python3);
#   2. pip install --no-build-isolation --no-index ./python in a fresh
#      /usr/bin/python3 venv with the system's site packages
#      (build/python-venv): the suite runs against the installed package.
# Needs what scripts/install-deps.sh installs; no network.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/python
venv=$root/build/python-venv
jobs=${MERIDEL_BUILD_JOBS:-$(nproc)}
export PIP_DISABLE_PIP_VERSION_CHECK=1 PYTHONDONTWRITEBYTECODE=1

echo "--- python: CMake build (MERIDEL_PYTHON=ON) and pytest"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERIDEL_WERROR=ON \
  -DMERIDEL_PYTHON=ON >/dev/null
cmake --build "$build" --target meridel_python mdl-content --parallel "$jobs"
python=$(sed -n 's/^Python_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt")
(cd "$build" && PYTHONPATH="$build/python" MERIDEL_MDL_CONTENT="$build/tools/mdl-content" \
  "$python" -m pytest -p no:cacheprovider -q "$root/python/tests")

echo "--- python: pip install into a venv, and pytest against the installed package"
rm -rf "$venv"
/usr/bin/python3 -m venv --system-site-packages "$venv"
MERIDEL_BUILD_JOBS=$jobs "$venv/bin/pip" install -q --no-build-isolation --no-index "$root/python"
(cd "$venv" && MERIDEL_MDL_CONTENT="$build/tools/mdl-content" MERIDEL_EXPECT_INSTALLED=1 \
  "$venv/bin/python" -m pytest -p no:cacheprovider -q "$root/python/tests")
