#!/usr/bin/env bash
# The loop after a change: rebuilds the test programs of one area of tests/ (and the programs they
# run) in build/, then runs that area's tests.
#
#   scripts/check.sh installer                 # after a change in src/installer/
#   scripts/check.sh solarwinds -R Retry       # more arguments go to ctest
#
# The build tree must have been configured once (scripts/build.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
area=${1:?usage: scripts/check.sh AREA [ctest arguments]   (AREA: a folder of tests/)}
shift
if [[ -f $build/build.ninja ]]; then
  all_targets=$(ninja -C "$build" -t targets all | sed -n 's/: phony$//p')
else
  all_targets=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. //p' | sed 's/ .*//')
fi
targets=$(echo "$all_targets" |
  grep -E "^(${area}_([a-z0-9_]*_)?tests|${area}_host_steps)$" || true)
if [[ -z $targets ]]; then
  echo "no test programs for '$area' in $build" >&2
  exit 2
fi
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" --target $targets
ctest --test-dir "$build" --output-on-failure -j"${TEST_JOBS:-4}" -R "^${area}\." "$@"
