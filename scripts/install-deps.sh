#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, when
# any is missing; does nothing on a machine that has them all. Runs apt-get as
# root, or through sudo.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
  libcli11-dev nlohmann-json3-dev pkg-config valgrind clang-format
  # The Python package (python/) and its tests, for Debian's /usr/bin/python3.
  pybind11-dev python3-pybind11 python3-dev python3-venv python3-pip python3-setuptools
  python3-wheel python3-pytest python3-hypothesis python3-dask python3-distributed
  # The HTML byte map's test in a headless browser.
  chromium chromium-driver python3-selenium
  # mdl-content's manual page, written from its --help in native builds.
  help2man
  # Cross and libc++ builds (presets windows-cross, s390x-cross, i686,
  # clang-libcxx), GoogleTest's sources for them
  googletest g++-mingw-w64-x86-64-posix wine wine64 g++-s390x-linux-gnu qemu-user
  g++-i686-linux-gnu libc6-i386 lib32stdc++6 lib32gcc-s1 libc++-14-dev libc++abi-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

echo "install-deps: installing ${missing[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: run as root or install sudo" >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
