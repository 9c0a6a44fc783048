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
failed=0 passed=0
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  mkdir -p "$corpus"
  seeds=()
  [[ -d $here/fuzz/corpus/$t ]] && seeds=("$here/fuzz/corpus/$t")
  log=$build/$t.log
  if "$build/fuzz/${t}_fuzzer" "${limit[@]}" -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$t-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $t: ${runs:-?} inputs, no crash"
    passed=$((passed + 1))
  else
    echo "fuzz: $t: FAILED, see $log"; tail -30 "$log"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
