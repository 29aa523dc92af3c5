#!/usr/bin/env bash
# Checks the binary interface of libmeridel-extension-data against the list
# committed for its platform, and shows the difference.
#
#   .ci/check-symbols.sh [--platform P] [--update] [--library FILE]
#
#   --platform elf       (default) the native build, checked against
#                        abi/meridel-extension-data.symbols
#   --platform libcxx    a clang and libc++ build, checked against the same list
#                        with the standard library's names written alike
#                        (std::__1:: and std::__cxx11:: as std::, no [abi:cxx11],
#                        long long as long)
#   --platform windows   the MinGW-w64 DLL's export table (objdump -p), checked
#                        against abi/meridel-extension-data.windows.symbols
#   --update             rewrite the platform's list (not for libcxx)
#   --library FILE       check an already built library of that platform (a
#                        build without sanitizers: they add symbols); without
#                        it the library is built in build/ci-symbols[-P]
#
# The list: every symbol the library exports (ELF: its dynamic symbol table,
# nm -D --defined-only -C; Windows: its export table), demangled, one name per
# line, sorted bytewise, duplicates merged, linker symbols such as _end left
# out. Merging makes the list the same for GCC and Clang, which differ only in
# which constructor and destructor variants they emit (Clang emits no
# complete-object constructor for an abstract class). The standard library's
# template instantiations are not exported at all (on ELF the link keeps them
# local, cmake/meridel-extension-data.map), so the list holds only the
# library's own names; a symbol outside namespace MeridelExtensionData fails
# the check even with --update.
#
# Windows exports every member of an exported class, inline and private ones
# included, and its integer types differ (long is 32 bits), so its list is
# its own.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
platform=elf
update=0
library=""

while (($#)); do
  case "$1" in
    --platform)
      platform="${2:?--platform needs elf, libcxx or windows}"
      shift
      ;;
    --update) update=1 ;;
    --library)
      library="${2:?--library needs a file}"
      shift
      ;;
    -h | --help)
      awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"
      exit 0
      ;;
    *)
      echo "check-symbols: unknown argument '$1' (see --help)" >&2
      exit 2
      ;;
  esac
  shift
done

toolchain=""
case "$platform" in
  elf)
    list="$root/abi/meridel-extension-data.symbols"
    build="${MERIDEL_SYMBOLS_BUILD_DIR:-$root/build/ci-symbols}"
    built="meridel/libmeridel-extension-data.so"
    ;;
  libcxx)
    list="$root/abi/meridel-extension-data.symbols"
    build="${MERIDEL_SYMBOLS_BUILD_DIR:-$root/build/ci-symbols-libcxx}"
    built="meridel/libmeridel-extension-data.so"
    toolchain="$root/cmake/toolchains/clang-libcxx.cmake"
    if ((update)); then
      echo "check-symbols: the libcxx build is checked against the ELF list; update that one" >&2
      exit 2
    fi
    ;;
  windows)
    list="$root/abi/meridel-extension-data.windows.symbols"
    build="${MERIDEL_SYMBOLS_BUILD_DIR:-$root/build/ci-symbols-windows}"
    built="bin/libmeridel-extension-data.dll"
    toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
    ;;
  *)
    echo "check-symbols: unknown platform '$platform' (elf, libcxx or windows)" >&2
    exit 2
    ;;
esac

if [[ -z "$library" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERIDEL_WERROR=ON \
    ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} \
    -DMERIDEL_BUILD_TESTS=OFF -DMERIDEL_BUILD_EXAMPLES=OFF -DMERIDEL_BUILD_TOOLS=OFF \
    -DMERIDEL_BUILD_BENCHMARKS=OFF -DMERIDEL_BUILD_FUZZERS=OFF >/dev/null
  cmake --build "$build" --target meridel_extension_data >/dev/null
  library="$build/$built"
fi
[[ -f "$library" ]] || {
  echo "check-symbols: no library at $library" >&2
  exit 2
}

linker_symbols='^(__bss_start|_edata|_end|_etext|__end__|_fini|_init)$'
if [[ "$platform" == windows ]]; then
  # The export table's names, between its heading and the next blank line.
  current="$(objdump -p "$library" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -nE 's/^[[:space:]]*\[ *[0-9]+\] (.+)$/\1/p' | c++filt |
    grep -Ev "$linker_symbols" | LC_ALL=C sort -u)"
else
  expected_soname="libmeridel-extension-data.so.1"
  soname="$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
  if [[ "$soname" != "$expected_soname" ]]; then
    echo "check-symbols: $library has SONAME '$soname', expected $expected_soname" >&2
    exit 1
  fi
  # Address and type go; a name may hold blanks, so keep the rest of the line.
  current="$(nm -D --defined-only -C "$library" | sed -E 's/^[0-9a-fA-F]* +[A-Za-z] +//' |
    grep -Ev "$linker_symbols" | LC_ALL=C sort -u)"
fi

# The libc++ build's names written as libstdc++ writes them.
normalise() {
  sed -E -e 's/std::__1::/std::/g' -e 's/std::__cxx11::/std::/g' -e 's/\[abi:cxx11\]//g' \
    -e 's/long long/long/g' | LC_ALL=C sort -u
}
committed() { grep -v '^#' "$list"; }
if [[ "$platform" == libcxx ]]; then
  current="$(normalise <<<"$current")"
  committed() { grep -v '^#' "$list" | normalise; }
fi

# Names outside the library's namespace: std or __gnu_cxx instantiations, a
# host type's template, a global function. Special names ("vtable for X") are
# judged by X; a function template's name starts with its return type.
foreign="$(sed -E \
  -e 's/^(typeinfo name for|typeinfo for|vtable for|VTT for|construction vtable for|guard variable for|non-virtual thunk to|virtual thunk to|covariant return thunk to) //' \
  <<<"$current" | grep -Ev '^([^(]* )?MeridelExtensionData::' || true)"
if [[ -n "$foreign" ]]; then
  echo "check-symbols: FAILED: the library exports names outside namespace MeridelExtensionData:" >&2
  # shellcheck disable=SC2001 # indent every line
  sed 's/^/  /' <<<"$foreign" >&2
  echo "Hide them (hidden visibility, or the linker version script) rather than listing them." >&2
  exit 1
fi

render() {
  if [[ "$platform" == windows ]]; then
    printf '# Exports of the Windows DLL libmeridel-extension-data.dll: objdump -p, demangled\n'
  else
    printf '# Exported symbols of %s: nm -D --defined-only -C, names only,\n' "$expected_soname"
  fi
  printf '# sorted bytewise, duplicates merged. Checked by .ci/check-symbols.sh;\n'
  printf '# regenerate with .ci/check-symbols.sh --update after a deliberate change.\n'
  printf '%s\n' "$current"
}

count="$(grep -c . <<<"$current")"
if ((update)); then
  mkdir -p "$(dirname "$list")"
  render >"$list"
  echo "check-symbols: wrote $count symbols to ${list#"$root"/}"
  exit 0
fi

[[ -f "$list" ]] || {
  echo "check-symbols: ${list#"$root"/} is missing; run .ci/check-symbols.sh --update" >&2
  exit 1
}
if ! diff -u --label "committed (${list#"$root"/})" --label "built ($library)" \
  <(committed) <(printf '%s\n' "$current"); then
  echo "check-symbols: FAILED: the exported symbols differ from the committed list" >&2
  echo "  (- only in the list, + only in the library). If the change is intended, run" >&2
  echo "  .ci/check-symbols.sh --platform $platform --update and commit the list with the change." >&2
  exit 1
fi
echo "check-symbols: $count exported symbols match ${list#"$root"/}"
