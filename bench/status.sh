#!/usr/bin/env bash
# What `status` and a repeated install cost against the stand-in SWIS server on loopback.
#
#   bench/status.sh [N ...]         (default: 10 10000)
#
# For each N: the server is seeded with N alert definitions and answers every SWIS request after
# BENCH_DELAY_MS (default 10) milliseconds. The tool installs, installs again (everything is
# present) and runs `status` twice, first as a table and then with --json, and then once more
# after 100,000 alert history rows of the two actions were added (status-history); each line gives
# the SWIS requests that run sent, the time it took and its exit status. Writes the table as TSV into
# BENCH_OUT (default build/bench).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
out=${BENCH_OUT:-$build/bench}
delay=${BENCH_DELAY_MS:-10}
sizes=("$@")
((${#sizes[@]})) || sizes=(10 10000)

tool=$build/orvella-solarwinds-setup
mkdir -p "$out"
work=$(mktemp -d)
pids=()
trap 'standin_stop_all; rm -rf "$work"' EXIT
# shellcheck source=../scripts/lib/standin.sh
source "$here/scripts/lib/standin.sh"

standin_start swis "$work/swis.out" "$build/tools/swis-server/swis-server" --port 0 --alerts 0 \
  --cert-out "$work/swis.pem"
port=${swis##*:}
control() { standin_control "$work/swis.pem" "$port" "$@" -H 'Content-Type: application/json'; }

# One run of the tool; prints "wall_s exit_status requests".
measure() {
  control DELETE /_control/counters >/dev/null
  local status=0
  standin_run_tool /usr/bin/time -f '%e' -o "$work/time" "$tool" "$@" -d "$swis" -u admin \
    -p admin-secret --sw_ca_cert "$work/swis.pem" >"$work/printed" 2>&1 || status=$?
  # script(1) passes the tool's exit status on.
  echo "$(tail -1 "$work/time") $status $(control GET /_control/counters | jq -r .requests)"
}

# 100,000 runs of the two actions in the last day: successes, failures, and the latest a success.
add_history() {
  local ids
  mapfile -t ids < <(control GET /_control/state | jq -r '.actions[].ActionID')
  control POST /_control/history -d "[
    {\"ActionID\": ${ids[0]}, \"EventType\": 5, \"SecondsAgo\": 7200, \"count\": 10000},
    {\"ActionID\": ${ids[0]}, \"EventType\": 6, \"SecondsAgo\": 3600, \"count\": 50000},
    {\"ActionID\": ${ids[1]}, \"EventType\": 6, \"SecondsAgo\": 600, \"count\": 40000}]" >/dev/null
}

table=$out/status.tsv
printf 'N\trun\twall_s\texit\trequests\n' >"$table"
for n in "${sizes[@]}"; do
  control POST /_control/reset -d "{\"alerts\": $n}" >/dev/null
  control DELETE /_control/faults >/dev/null
  control POST /_control/faults -d "{\"op\": \"*\", \"delay_ms\": $delay}" >/dev/null
  for run in install reinstall status status-json status-history; do
    case $run in
      install | reinstall) args=(install -k bench-key -t bench-token) ;;
      status) args=(status) ;;
      status-json) args=(status --json) ;;
      status-history)
        add_history
        args=(status)
        ;;
    esac
    read -r wall status requests < <(measure "${args[@]}")
    printf '%s\t%s\t%s\t%s\t%s\n' "$n" "$run" "$wall" "$status" "$requests" >>"$table"
    tail -1 "$table"
  done
done

echo
column -t -s $'\t' "$table"
echo "table: $table"
