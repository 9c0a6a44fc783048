#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the C++ tests under AddressSanitizer +
# UndefinedBehaviorSanitizer with a short run of each fuzzer (one clang tree for both), the suites
# that start threads under ThreadSanitizer, then the whole test suite (unit, end-to-end against the
# stand-in SWIS server, pseudo-terminal, browser and window tests). The README's test command.
# Then the Windows build, cross-compiled, with its tests under wine (scripts/windows.sh), and last
# the packages a user downloads, made from those trees, installed and run as a user would.
# SANITIZERS=off leaves out the two sanitizer trees and the fuzzers, WINDOWS=off the Windows stage
# (and the Windows package).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# Each stage line gives the time of day, and the wall-clock and CPU minutes (of everything the
# stage ran) that the previous stage took.
cpu_seconds() {  # user + system seconds of the finished children so far
  times | sed -n 2p | awk '{ split($1, u, /[ms]/); split($2, s, /[ms]/); print int(u[1] * 60 + u[2] + s[1] * 60 + s[2]) }'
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
stage "The whole test suite"
(cd "${BUILD_DIR:-$here/build}" && ctest --output-on-failure --timeout 900 -j"${TEST_JOBS:-4}")
packages=(deb)
if [[ ${WINDOWS:-on} != off ]]; then
  stage "The Windows build and its tests under wine"
  "$here/scripts/windows.sh" --test
  packages+=(zip)
fi
stage "Packages: made from the trees built above, installed and run"
SETUP=off LINUX_TREE="${BUILD_DIR:-$here/build}" WINDOWS_TREE="${WIN_BUILD_DIR:-$here/build-win}" \
  "$here/scripts/package.sh" "${packages[@]}"
"$here/scripts/check-packages.sh" "${packages[@]}"
stage "Done"
