#!/usr/bin/env bash
# Builds the C++ tests with a sanitizer and runs them.
#
#   scripts/sanitize.sh address   # AddressSanitizer + UndefinedBehaviorSanitizer (clang), into build-asan/
#   scripts/sanitize.sh thread    # ThreadSanitizer (gcc), into build-tsan/
#   scripts/sanitize.sh thread --build   # the build alone (the test command builds it early)
#
# The window is left out of these builds (ORVELLA_WINDOW=OFF), and with it the tests in real
# windows: GTK and WebKit are not built with the sanitizers, so their threads and allocations would
# only give false reports. The window shell's portable part is tested all the same. The browser
# tests of the page, which spend their time in chromium, are left out too, and so is the long load
# test. The ThreadSanitizer build takes only the suites that start threads (scripts/lib/trees.sh).
# The address tree is also the fuzzers' tree (scripts/fuzz.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/trees.sh
source "$here/scripts/lib/trees.sh"
kind=${1:?usage: scripts/sanitize.sh address|thread}
case $kind in
  address) build=${SANITIZE_BUILD_DIR:-$here/build-asan}; configure_asan_tree "$build" ;;
  thread) build=${SANITIZE_BUILD_DIR:-$here/build-tsan}; configure_tsan_tree "$build" ;;
  *) echo "usage: scripts/sanitize.sh address|thread" >&2; exit 2 ;;
esac
cmake --build "$build" -j"$(nproc)" >/dev/null
[[ ${2:-} != --build ]] || exit 0
cd "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
if [[ $kind == thread && -z ${TSAN_OPTIONS:-} ]]; then
  # Some tests run the program as another user (nobody), who may not be able to read inside the
  # clone (root's home folder is private): the suppressions go to a copy every user can read.
  suppressions=$(mktemp --tmpdir orvella-tsan.XXXXXX.supp)
  trap 'rm -f "$suppressions"' EXIT
  cp "$here/scripts/tsan.supp" "$suppressions"
  chmod 0644 "$suppressions"
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions
fi
ctest --output-on-failure --timeout 900 -j"${TEST_JOBS:-4}" -E '^page\.' -LE load
