#!/usr/bin/env bash
# Installs the library into a temporary prefix and uses it the way a host build
# does: every installed header compiles on its own, the internal headers stay
# out, a program outside the source tree finds the package with CMake
# (find_package) and with pkg-config and a plain compiler command, and both
# builds round-trip a record of each kind; examples/ builds on its own against
# the package; the installed mdl-content runs, with its manual page and
# documentation beside it. Then CPack makes the .tar.gz and
# the .deb, and their contents are checked against the installed tree.
#
# Usage: .ci/consumer.sh [--keep]   (--keep leaves the prefix and packages)
# Environment: MERIDEL_CONSUMER_BUILD_DIR (default build/ci-consumer), CXX.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MERIDEL_CONSUMER_BUILD_DIR:-$root/build/ci-consumer}"
cxx="${CXX:-g++}"
keep=0
[[ "${1:-}" == "--keep" ]] && keep=1

work="$(mktemp -d "${TMPDIR:-/tmp}/meridel-consumer.XXXXXX")"
cleanup() {
  if ((keep)); then
    echo "kept: $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
prefix="$work/prefix"

step() { printf '\n--- consumer: %s ---\n' "$*"; }
fail() {
  echo "consumer: FAILED: $*" >&2
  exit 1
}

step "build and install into $prefix"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DMERIDEL_WERROR=ON \
  -DMERIDEL_BUILD_TESTS=OFF -DMERIDEL_BUILD_EXAMPLES=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >"$work/configure.log" ||
  { cat "$work/configure.log"; fail "configure"; }
cmake --build "$build" -j"$(nproc)"
cmake --install "$build" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }

step "installed tree"
libdir="$prefix/lib"
[[ -d "$libdir" ]] || fail "no lib folder in the prefix"
for lib in meridel-extension-data meridel-oxl meridel-qel meridel-platform-io meridel-nfyx; do
  [[ -e "$libdir/lib$lib.so" ]] || fail "lib$lib.so is not installed"
  soname="$(readelf -d "$libdir/lib$lib.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
  [[ "$soname" == "lib$lib.so.1" ]] || fail "lib$lib.so has SONAME '$soname', not lib$lib.so.1"
done
internal="$(cd "$prefix/include" && find meridel -path '*/internal*' | sort)"
[[ -z "$internal" ]] || fail "internal headers are installed: $internal"
[[ -f "$prefix/include/meridel/Version.h" ]] || fail "meridel/Version.h is not installed"
[[ -f "$libdir/cmake/MeridelExtensionData/MeridelExtensionDataConfig.cmake" ]] ||
  fail "no CMake package file"
[[ -f "$libdir/pkgconfig/meridel-extension-data.pc" ]] || fail "no pkg-config file"
# Installed programs find the installed libraries wherever the prefix is
# (INSTALL_RPATH "$ORIGIN/../lib").
for program in "$prefix"/bin/*; do
  [[ -f "$program" && -x "$program" ]] || continue
  if ldd "$program" | grep -q "not found"; then
    ldd "$program" | grep "not found" | sed 's/^/  /'
    fail "${program#"$prefix"/} does not find the installed libraries"
  fi
done

step "every installed header compiles on its own"
mapfile -t headers < <(cd "$prefix/include" && find meridel -name '*.h' | sort)
echo "${#headers[@]} headers"
# shellcheck disable=SC2016 # expanded by the inner shell
printf '%s\n' "${headers[@]}" |
  xargs -P "$(nproc)" -I{} sh -c \
    'printf "#include <%s>\n" "$1" | "$2" -std=c++17 -Wall -Wextra -Wpedantic -Werror \
       -fsyntax-only -I"$3" -x c++ - || { echo "not self-contained: $1" >&2; exit 255; }' \
    _ {} "$cxx" "$prefix/include"

step "installed mdl-content: its manual page and documentation, check --lines"
tool="$prefix/bin/mdl-content"
[[ -x "$tool" ]] || fail "mdl-content is not installed"
[[ -n "$(find "$prefix/share/doc" -name mdl-content.md)" ]] || fail "docs/mdl-content.md is not installed"
"$tool" --help | grep -q "man mdl-content" || fail "mdl-content --help names no manual page"
if command -v help2man >/dev/null; then
  [[ -f "$prefix/share/man/man1/mdl-content.1" ]] || fail "the mdl-content manual page is not installed"
fi
# The bundled mixed file has one damaged line of five: exit code 1.
rc=0
"$tool" check --lines --quiet "$root/tools/examples/mixed.txt" >"$work/mixed.jsonl" || rc=$?
[[ $rc -eq 1 ]] || fail "check --lines of tools/examples/mixed.txt exits $rc, not 1"
[[ "$(grep -c '"verdict":"damaged"' "$work/mixed.jsonl")" -eq 1 ]] ||
  fail "check --lines of tools/examples/mixed.txt does not find the one damaged line"

step "CMake consumer (find_package)"
cmake -S "$root/tests/consumer" -B "$work/cmake-consumer" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
cmake --build "$work/cmake-consumer"
"$work/cmake-consumer/meridel_consumer"

step "examples/ on its own against the installed package"
cmake -S "$root/examples" -B "$work/examples" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/examples.log" ||
  { cat "$work/examples.log"; fail "examples/ does not configure against the package"; }
cmake --build "$work/examples" >>"$work/examples.log" ||
  { cat "$work/examples.log"; fail "examples/ does not build against the package"; }
"$work/examples/sheet_metal_example" || fail "the example built against the package"

step "pkg-config consumer (plain compiler command)"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
version="$(pkg-config --modversion meridel-extension-data)"
[[ "$version" == "1.0.0" ]] || fail "pkg-config reports version '$version'"
pkg-config --atleast-version=1.0 meridel-extension-data || fail "pkg-config --atleast-version=1.0"
flags="$(pkg-config --cflags --libs meridel-extension-data)"
echo "$cxx -std=c++17 main.cpp $flags"
# shellcheck disable=SC2086 # the flags are words
"$cxx" -std=c++17 -Wall -Wextra -Wpedantic -Werror \
  -DMERIDEL_EXPECTED_VERSION="\"$version\"" \
  "$root/tests/consumer/main.cpp" $flags -Wl,-rpath,"$libdir" -o "$work/pc-consumer"
"$work/pc-consumer"

step "the installed tree moves as a whole"
mv "$prefix" "$work/moved"
prefix="$work/moved"
libdir="$prefix/lib"
PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags meridel-extension-data |
  grep -q -- "-I$prefix/lib/pkgconfig/../../include" || fail "pkg-config paths do not follow the tree"
LD_LIBRARY_PATH="$libdir" "$work/pc-consumer" >/dev/null || fail "moved libraries do not load"
cmake -S "$root/tests/consumer" -B "$work/cmake-consumer-moved" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/moved.log" ||
  { cat "$work/moved.log"; fail "the CMake package does not follow the tree"; }
cmake --build "$work/cmake-consumer-moved" >>"$work/moved.log"
"$work/cmake-consumer-moved/meridel_consumer" >/dev/null || fail "moved CMake consumer"
echo "pkg-config and CMake consumers work from $prefix"

step "pkg-config file with an absolute CMAKE_INSTALL_LIBDIR"
cmake -S "$root" -B "$work/absolute-libdir" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_INSTALL_PREFIX=/opt/meridel -DCMAKE_INSTALL_LIBDIR=/opt/meridel-lib64 \
  -DMERIDEL_BUILD_TESTS=OFF -DMERIDEL_BUILD_EXAMPLES=OFF -DMERIDEL_BUILD_TOOLS=OFF \
  >"$work/absolute-libdir.log" || { cat "$work/absolute-libdir.log"; fail "configure"; }
pc="$work/absolute-libdir/package/meridel-extension-data.pc"
PKG_CONFIG_PATH="$(dirname "$pc")" pkg-config --libs meridel-extension-data |
  grep -q -- "-L/opt/meridel-lib64 " || { cat "$pc"; fail "libdir of the .pc file is not /opt/meridel-lib64"; }
PKG_CONFIG_PATH="$(dirname "$pc")" pkg-config --cflags meridel-extension-data |
  grep -q -- "-I/opt/meridel/include" || { cat "$pc"; fail "includedir of the .pc file"; }
grep -E '^(includedir|libdir)=' "$pc"

step "packages (cpack: .tar.gz and .deb)"
(cd "$build" && cpack -G "TGZ;DEB" -B "$work/packages" >"$work/cpack.log") ||
  { cat "$work/cpack.log"; fail "cpack"; }
tgz="$(find "$work/packages" -maxdepth 1 -name 'meridel-extension-data-1.0.0-*.tar.gz')"
deb="$(find "$work/packages" -maxdepth 1 -name 'meridel-extension-data_1.0.0*.deb')"
[[ -n "$tgz" && -n "$deb" ]] || { ls -l "$work/packages"; fail "a package is missing"; }
ls -l "$tgz" "$deb"
installed="$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)"
in_tgz="$(tar -tzf "$tgz" | grep -v '/$' | cut -d/ -f2- | sort)"
diff <(echo "$installed") <(echo "$in_tgz") || fail ".tar.gz differs from the installed tree"
in_deb="$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./usr/||' | sort)"
diff <(echo "$installed") <(echo "$in_deb") || fail ".deb differs from the installed tree"
[[ "$(dpkg-deb -f "$deb" Package)" == "meridel-extension-data" ]] || fail ".deb package name"
[[ "$(dpkg-deb -f "$deb" Maintainer)" == "Meridel developers" ]] || fail ".deb maintainer"
dpkg-deb -f "$deb" Package Version Architecture Maintainer Depends

printf '\nconsumer: all checks passed\n'
