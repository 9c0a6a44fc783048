#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the C++ tests under AddressSanitizer +
# UndefinedBehaviorSanitizer with a short run of each fuzzer (one clang tree for both), the suites
# that start threads under ThreadSanitizer, then the whole test suite (unit, end-to-end against the
# stand-in SWIS server, pseudo-terminal, browser and window tests). The README's test command.
# The Windows build, cross-compiled, comes before the whole suite, and its tests run under wine
# beside it (scripts/windows.sh); last the packages a user downloads, made from those trees,
# installed and run as a user would.
# SANITIZERS=off leaves out the two sanitizer trees and the fuzzers, WINDOWS=off the Windows stage
# (and the Windows package).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# Each stage line gives the time of day, and the wall-clock and CPU minutes (of everything the
# stage ran) that the previous stage took.
# User and system seconds of this script's finished children (the kernel counts in 1/100 s).
cpu_seconds() {
  awk '{ print int(($16 + $17) / 100) }' "/proc/$$/stat"
}
started=$SECONDS last=$SECONDS last_cpu=0
stage() {
  local cpu
  cpu=$(cpu_seconds)
  printf '== %s (%s; previous stage %d:%02d, CPU %d:%02d; %d:%02d in all)\n' "$1" "$(date -u +%T)" \
    $(((SECONDS - last) / 60)) $(((SECONDS - last) % 60)) $(((cpu - last_cpu) / 60)) \
    $(((cpu - last_cpu) % 60)) $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60))
  last=$SECONDS last_cpu=$cpu
}
stage "Setting up"
"$here/scripts/setup.sh"
stage "Building"
"$here/scripts/build.sh"
if [[ ${SANITIZERS:-on} != off ]]; then
  stage "C++ tests under AddressSanitizer + UndefinedBehaviorSanitizer"
  "$here/scripts/sanitize.sh" address
  stage "Fuzzers"
  FUZZ_SECONDS=${FUZZ_SECONDS:-10} "$here/scripts/fuzz.sh"
  stage "Suites that start threads under ThreadSanitizer"
  "$here/scripts/sanitize.sh" thread
fi
whole_suite() {
  (cd "${BUILD_DIR:-$here/build}" && ctest --output-on-failure --timeout 900 -j"${TEST_JOBS:-4}")
}
packages=(deb)
if [[ ${WINDOWS:-on} != off ]]; then
  stage "The Windows build"
  "$here/scripts/windows.sh" --build-tests
  # The Windows tests spend their time waiting on wine and the stand-ins, the whole suite much of
  # its time waiting on pseudo-terminals, windows and the browser: side by side they fill the two
  # cores that each leaves half idle. The Windows tests' output follows the whole suite's.
  stage "The whole test suite, and beside it the Windows tests under wine"
  windows_log=$(mktemp)
  trap 'rm -f "$windows_log"' EXIT
  "$here/scripts/windows.sh" --test >"$windows_log" 2>&1 &
  windows_tests=$!
  suite_status=0
  whole_suite || suite_status=$?
  windows_status=0
  wait "$windows_tests" || windows_status=$?
  echo "-- The Windows tests under wine:"
  cat "$windows_log"
  if ((windows_status != 0)); then
    # A Windows test program runs many tests as one ctest test: name the failed ones last, where
    # a shortened log still shows them.
    echo "-- Failed under wine:"
    grep -E '^\[  FAILED  \] [[:alnum:]_/.]+\.' "$windows_log" | sort -u || true
  fi
  ((suite_status == 0 && windows_status == 0)) || exit 1
  packages+=(zip)
else
  stage "The whole test suite"
  whole_suite
fi
stage "Packages: made from the trees built above, installed and run"
SETUP=off LINUX_TREE="${BUILD_DIR:-$here/build}" WINDOWS_TREE="${WIN_BUILD_DIR:-$here/build-win}" \
  "$here/scripts/package.sh" "${packages[@]}"
"$here/scripts/check-packages.sh" "${packages[@]}"
stage "Done"
