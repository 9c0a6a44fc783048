#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: a short run of each fuzzer, the C++ tests again
# under AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer, then the whole
# test suite (unit, end-to-end against the stand-in SWIS server, pseudo-terminal, browser and
# window tests). The README's test command. SANITIZERS=off leaves out the two sanitizer builds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
FUZZ_SECONDS=${FUZZ_SECONDS:-10} "$here/scripts/fuzz.sh"
if [[ ${SANITIZERS:-on} != off ]]; then
  echo "== C++ tests under AddressSanitizer + UndefinedBehaviorSanitizer"
  "$here/scripts/sanitize.sh" address
  echo "== C++ tests under ThreadSanitizer"
  "$here/scripts/sanitize.sh" thread
fi
echo "== The whole test suite"
cd "${BUILD_DIR:-$here/build}"
ctest --output-on-failure --timeout 900 -j2
