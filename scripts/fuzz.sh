#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) into build-asan/, the tree of the C++
# tests under the same sanitizers (scripts/sanitize.sh address), and runs each one.
#
#   scripts/fuzz.sh                    # a short run: FUZZ_SECONDS (default 10) per target
#   FUZZ_RUNS=1000000 scripts/fuzz.sh  # the long run: a million inputs per target
#
# Seeds come from fuzz/corpus/<target>/; new inputs go to build-asan/corpus/<target>/. A crash
# leaves its input in build-asan/crashes/ and fails the script.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$here/build-asan}
targets=(query_answer action_id log_line option_parser bridge_call)
# shellcheck source=lib/trees.sh
source "$here/scripts/lib/trees.sh"

configure_asan_tree "$build"
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzzer}" >/dev/null

mkdir -p "$build/crashes"
limit=(-max_total_time="${FUZZ_SECONDS:-10}")
[[ -n ${FUZZ_RUNS:-} ]] && limit=(-runs="$FUZZ_RUNS")
# run_target T: one fuzzer's run; prints its line and fails when it found a crash.
run_target() {
  local t=$1 corpus=$build/corpus/$1 log=$build/$1.log seeds=()
  mkdir -p "$corpus"
  [[ -d $here/fuzz/corpus/$t ]] && seeds=("$here/fuzz/corpus/$t")
  if "$build/fuzz/${t}_fuzzer" "${limit[@]}" -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$t-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    echo "fuzz: $t: $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") inputs, no crash"
  else
    echo "fuzz: $t: FAILED, see $log"; tail -30 "$log"
    return 1
  fi
}
# Each fuzzer runs on one core: as many run at once as there are cores.
failed=0 passed=0 running=0
for t in "${targets[@]}"; do
  if ((running == $(nproc))); then
    if wait -n; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
while ((running > 0)); do
  if wait -n; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  running=$((running - 1))
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
