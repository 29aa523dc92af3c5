#!/usr/bin/env bash
# Runs every test executable of a normal (non-sanitizer) build under valgrind
# memcheck; any memory error or definite/indirect leak fails the script.
#
#   .ci/valgrind.sh
#
# Environment:
#   MERIDEL_VALGRIND_BUILD_DIR   build directory (default build/valgrind)
#   MERIDEL_VALGRIND_CMAKE_ARGS  extra configure arguments (split on blanks)
#   MERIDEL_VALGRIND_EXCLUDE     tests to leave out, ':'-separated gtest patterns
#
# Each executable runs once, directly, with all its tests (one valgrind start
# per executable rather than one per test as ctest -T memcheck would do).
#
# Two things valgrind itself cannot do are set aside:
# - its operator new cannot throw std::bad_alloc (it aborts the process
#   instead), so tests that need a real allocation failure are excluded
#   (MERIDEL_VALGRIND_EXCLUDE, a gtest negative filter);
# - glibc's AVX2 wmemcmp reads whole 32-byte words past the end of short
#   blocks, which memcheck reports although the bytes never affect the result;
#   that one function is suppressed (valgrind/glibc-wmemcmp-avx2.supp, the file
#   users pass to valgrind for their own programs).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MERIDEL_VALGRIND_BUILD_DIR:-$root/build/valgrind}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERIDEL_WERROR=ON \
  -DMERIDEL_BUILD_TESTS=ON ${MERIDEL_VALGRIND_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)"

mapfile -t binaries < <(find "$build/tests" -type f -executable -name 'meridel_*tests' | sort)
if ((${#binaries[@]} == 0)); then
  echo "no test executables found under $build/tests" >&2
  exit 1
fi

exclude="${MERIDEL_VALGRIND_EXCLUDE:-IOStream.SeekTableOfTargetsOriginsAndFaces}"
suppressions="$root/valgrind/glibc-wmemcmp-avx2.supp"

status=0
for bin in "${binaries[@]}"; do
  name="$(basename "$bin")"
  log="$build/valgrind-$name.log"
  start=$SECONDS
  if valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
    --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
    --track-origins=yes --suppressions="$suppressions" --log-file="$log" \
    "$bin" --gtest_brief=1 --gtest_filter="-$exclude" >"$build/valgrind-$name.out" 2>&1; then
    printf '  %-28s clean  (%ds)\n' "$name" $((SECONDS - start))
  else
    printf '  %-28s FAIL   (%ds) see %s\n' "$name" $((SECONDS - start)) "$log"
    tail -n 30 "$log" >&2
    tail -n 30 "$build/valgrind-$name.out" >&2
    status=1
  fi
done
exit "$status"
