#!/usr/bin/env bash
# Checks the binary interface of libmeridel-extension-data against the list
# committed in abi/meridel-extension-data.symbols, and shows the difference.
#
#   .ci/check-symbols.sh                  build the library (build/ci-symbols) and check
#   .ci/check-symbols.sh --update         build it and rewrite the committed list
#   .ci/check-symbols.sh --library FILE   check an already built libmeridel-extension-data.so
#                                         (a build without sanitizers: they add symbols)
#
# The list: every symbol the shared library defines in its dynamic symbol table
# (nm -D --defined-only -C), demangled, one name per line, sorted bytewise,
# duplicates merged. Merging makes the list the same for GCC and Clang, which
# differ only in which constructor and destructor variants they emit (Clang
# emits no complete-object constructor for an abstract class). The standard
# library's template instantiations are not exported at all (the link keeps
# them local, cmake/meridel-extension-data.map), so the list holds only the
# library's own names; a symbol outside namespace MeridelExtensionData fails
# the check even with --update.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
list="$root/abi/meridel-extension-data.symbols"
expected_soname="libmeridel-extension-data.so.1"
build="${MERIDEL_SYMBOLS_BUILD_DIR:-$root/build/ci-symbols}"
update=0
library=""

while (($#)); do
  case "$1" in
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

if [[ -z "$library" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERIDEL_WERROR=ON \
    -DMERIDEL_BUILD_TESTS=OFF -DMERIDEL_BUILD_EXAMPLES=OFF -DMERIDEL_BUILD_TOOLS=OFF \
    -DMERIDEL_BUILD_BENCHMARKS=OFF -DMERIDEL_BUILD_FUZZERS=OFF >/dev/null
  cmake --build "$build" --target meridel_extension_data >/dev/null
  library="$build/meridel/libmeridel-extension-data.so"
fi
[[ -f "$library" ]] || {
  echo "check-symbols: no library at $library" >&2
  exit 2
}

soname="$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
if [[ "$soname" != "$expected_soname" ]]; then
  echo "check-symbols: $library has SONAME '$soname', expected $expected_soname" >&2
  exit 1
fi

# Address and type go; a name may hold blanks, so keep the rest of the line.
current="$(nm -D --defined-only -C "$library" | sed -E 's/^[0-9a-fA-F]* +[A-Za-z] +//' |
  LC_ALL=C sort -u)"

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
  printf '# Exported symbols of %s: nm -D --defined-only -C, names only,\n' "$expected_soname"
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
  <(grep -v '^#' "$list") <(printf '%s\n' "$current"); then
  echo "check-symbols: FAILED: the exported symbols differ from the committed list" >&2
  echo "  (- only in the list, + only in the library). If the change is intended, run" >&2
  echo "  .ci/check-symbols.sh --update and commit the list with the change." >&2
  exit 1
fi
echo "check-symbols: $count exported symbols match ${list#"$root"/}"
