#!/bin/sh
# Runs a Windows program of the MinGW-w64 build under wine (the build's
# CMAKE_CROSSCOMPILING_EMULATOR): WINEPATH points at the MinGW runtime DLLs
# (libstdc++, libgcc, winpthread), and the wine prefix is made once, under a
# lock, since tests start many programs at a time.
#
#   wine-run.sh program.exe [arguments...]
set -eu

cxx="${MERIDEL_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}"
dll_dir() { dirname "$(readlink -f "$("$cxx" -print-file-name="$1")")"; }
WINEPATH="$(dll_dir libstdc++-6.dll);$(dll_dir libwinpthread-1.dll)"
export WINEPATH
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer prompts on a machine without a display.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=;mshtml=}"

prefix="${WINEPREFIX:-$HOME/.wine}"
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    [ -f "$prefix/system.reg" ] || wineboot --init >/dev/null 2>&1 || true
  ) 9>"$prefix.lock"
fi

exec wine "$@"
