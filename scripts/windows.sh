#!/usr/bin/env bash
# Cross-builds the Windows command line (orvella-solarwinds-setup.exe, 64-bit, statically linked)
# into build-win/ (or $WIN_BUILD_DIR) with Debian's mingw-w64 compilers, and with --test runs the
# Windows tests under wine: the platform-neutral unit suites, the Windows-only tests, the program
# on a console (tmux), its installer window on a virtual display (xvfb-run) and end to end against
# the native stand-in SWIS server (built in build/, or $BUILD_DIR, when missing). One wineserver
# serves the whole run (the window's test has a wine folder and server of its own).
#
#   scripts/windows.sh [--test | --build-tests] [cmake configure arguments...]
#
# BUILD_TYPE    Release (default; version text "atest") or RelWithDebInfo
# WINEPREFIX    wine's folder (default: <build folder>/wineprefix, made at the first start)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${WIN_BUILD_DIR:-$here/build-win}
native=${BUILD_DIR:-$here/build}
# --build-tests builds the tests without running them (the test command runs them later, beside
# its whole suite).
test=false run=false
case ${1:-} in
  --test) test=true run=true; shift ;;
  --build-tests) test=true; shift ;;
esac
jobs=${JOBS:-$(nproc)}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# shellcheck source=lib/trees.sh
source "$here/scripts/lib/trees.sh"
tree_arguments "$build" tree
cmake -S "$here" -B "$build" "${tree[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DORVELLA_TESTS="$($test && echo ON || echo OFF)" \
  -DORVELLA_NATIVE_BUILD_DIR="$native" "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j"$jobs"
$run || exit 0

# The stand-ins and the launcher that starts them for the Windows suites run natively.
tools=(swis-server orvella-endpoint standin-launcher)
for tool in "${tools[@]}"; do
  if [[ ! -x $native/tools/swis-server/$tool ]]; then
    [[ -f $native/CMakeCache.txt ]] ||
      cmake -S "$here" -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$native" -j"$jobs" --target "${tools[@]}"
    break
  fi
done

export WINEPREFIX=${WINEPREFIX:-$build/wineprefix} WINEDEBUG=${WINEDEBUG:--all}
wineserver=/usr/lib/wine/wineserver64
# A persistent wineserver: each start then costs about two seconds instead of five. Its output
# stays open as long as it runs, so it must not hold this script's.
mkdir -p "$WINEPREFIX"  # the server's working folder; the first start fills it
"$wineserver" -p >/dev/null 2>&1 </dev/null || true  # one may be running already
trap '"$wineserver" -k 2>/dev/null || true' EXIT
# The first start makes the prefix (about fifteen seconds); done here, outside any test's limit.
/usr/lib/wine/wine64 cmd /c exit >/dev/null 2>&1 </dev/null || true
cd "$build"
# A test program that fails fails the stage, as in every other stage: each is run once.
ctest --output-on-failure -L windows -j"${TEST_JOBS:-3}"
