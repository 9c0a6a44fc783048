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

# Two builds wait for idle CPU: the ThreadSanitizer tree and the Windows tree compile at the lowest
# priority beside the stages before the ones that need them, taking the time their tests leave a
# core idle (the sanitizer tests and the whole suite wait on processes, servers and browsers),
# and giving way at once when those tests want it. A stage that needs one waits for it to end.
early=$(mktemp -d)
# A run that ends early ends those builds too.
end_tree() {
  local child
  for child in $(pgrep -P "$1"); do end_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
trap '[[ -z ${early_pid:-} ]] || end_tree "$early_pid"; rm -rf "$early"' EXIT
early_builds() {
  # name, then the command; its log, wall-clock and CPU seconds and exit status go to $early.
  local name=$1
  shift
  local status=0
  /usr/bin/time -f '%e %U %S' -o "$early/$name.time" nice -n 19 "$@" >"$early/$name.log" 2>&1 ||
    status=$?
  echo "$status" >"$early/$name.status"
}
# Waits for the early build $1, prints its figures, and fails the run if it failed.
await_build() {
  while [[ ! -f $early/$1.status ]]; do sleep 1; done
  local wall user system status
  read -r wall user system <"$early/$1.time" || true
  status=$(<"$early/$1.status")
  printf -- '-- %s, built beside the earlier stages: %s s, CPU %s s\n' "$2" "${wall%.*}" \
    "$(awk -v u="${user:-0}" -v s="${system:-0}" 'BEGIN { printf "%.0f", u + s }')"
  if ((status != 0)); then
    cat "$early/$1.log"
    echo "$2 failed (exit $status)" >&2
    exit 1
  fi
}
(
  [[ ${SANITIZERS:-on} == off ]] || early_builds tsan "$here/scripts/sanitize.sh" thread --build
  [[ ${WINDOWS:-on} == off ]] || early_builds windows "$here/scripts/windows.sh" --build-tests
) &
early_pid=$!

if [[ ${SANITIZERS:-on} != off ]]; then
  stage "C++ tests under AddressSanitizer + UndefinedBehaviorSanitizer"
  "$here/scripts/sanitize.sh" address
  stage "Fuzzers"
  FUZZ_SECONDS=${FUZZ_SECONDS:-10} "$here/scripts/fuzz.sh"
  stage "Suites that start threads under ThreadSanitizer"
  await_build tsan "The ThreadSanitizer tree"
  "$here/scripts/sanitize.sh" thread
fi
whole_suite() {
  (cd "${BUILD_DIR:-$here/build}" && ctest --output-on-failure --timeout 900 -j"${TEST_JOBS:-4}")
}
packages=(deb)
if [[ ${WINDOWS:-on} != off ]]; then
  stage "The Windows build"
  await_build windows "The Windows tree"
  wait "$early_pid"
  early_pid=
  # The Windows tests spend their time waiting on wine and the stand-ins, the whole suite much of
  # its time waiting on pseudo-terminals, windows and the browser: side by side they fill the two
  # cores that each leaves half idle. The Windows tests' output follows the whole suite's.
  stage "The whole test suite, and beside it the Windows tests under wine"
  windows_log=$early/windows-tests.log
  "$here/scripts/windows.sh" --test >"$windows_log" 2>&1 &
  # A run stopped while they go ends them as it would the early builds.
  early_pid=$!
  suite_status=0
  whole_suite || suite_status=$?
  windows_status=0
  wait "$early_pid" || windows_status=$?
  early_pid=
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
  wait "$early_pid"
  early_pid=
  stage "The whole test suite"
  whole_suite
fi
stage "Packages: made from the trees built above, installed and run"
SETUP=off LINUX_TREE="${BUILD_DIR:-$here/build}" WINDOWS_TREE="${WIN_BUILD_DIR:-$here/build-win}" \
  "$here/scripts/package.sh" "${packages[@]}"
"$here/scripts/check-packages.sh" "${packages[@]}"
stage "Done"
