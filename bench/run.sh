#!/usr/bin/env bash
# Install benchmark against the stand-in SWIS server on loopback.
#
#   bench/run.sh [N ...]            (default: 10 1000 10000)
#   BENCH_WAYS="built" bench/run.sh 1000    (only some of the ways: built sequential unbounded)
#
# For each N: the server is seeded with N alert definitions and answers every SWIS request after
# BENCH_DELAY_MS (default 10) milliseconds. The install runs three ways: as built (bounded
# parallelism, ORVELLA_SW_PARALLEL=32), one request at a time (ORVELLA_SW_PARALLEL=1) and with no
# bound (ORVELLA_SW_PARALLEL=0), each first against a server without assignments ("fresh") and
# then again with every assignment present ("present"). Prints a table, writes it as TSV and plots
# wall time against N (PNG) into BENCH_OUT (default build/bench).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
out=${BENCH_OUT:-$build/bench}
delay=${BENCH_DELAY_MS:-10}
bound=32
sizes=("$@")
((${#sizes[@]})) || sizes=(10 1000 10000)
tool=$build/orvella-solarwinds-setup
# The Windows executable of scripts/windows.sh, run under wine on the same machine against the
# same server: a way of its own when it has been built.
win_build=${WIN_BUILD_DIR:-$here/build-win}
win_tool=$win_build/orvella-solarwinds-setup.exe
wine=/usr/lib/wine/wine64
default_ways="built sequential unbounded"
[[ -f $win_tool && -x $wine ]] && default_ways+=" windows"
ways=()
for name in ${BENCH_WAYS:-$default_ways}; do
  case $name in
    built) ways+=("built:$bound") ;;
    sequential) ways+=("sequential:1") ;;
    unbounded) ways+=("unbounded:0") ;;
    windows) ways+=("windows:$bound") ;;
    *) echo "unknown way: $name (built, sequential, unbounded, windows)" >&2; exit 2 ;;
  esac
done
mkdir -p "$out"
work=$(mktemp -d)
pids=()
wine_started=false
trap 'standin_stop_all; ! $wine_started || /usr/lib/wine/wineserver64 -k 2>/dev/null; rm -rf "$work"' EXIT
# shellcheck source=../scripts/lib/standin.sh
source "$here/scripts/lib/standin.sh"

standin_start swis "$work/swis.out" "$build/tools/swis-server/swis-server" --port 0 --alerts 0 \
  --cert-out "$work/swis.pem"
port=${swis##*:}
if [[ " ${ways[*]} " == *" windows:"* ]]; then
  # One wineserver for every run, and the prefix's first start (about 15 s) not measured.
  export WINEPREFIX=${WINEPREFIX:-$win_build/wineprefix} WINEDEBUG=${WINEDEBUG:--all}
  mkdir -p "$WINEPREFIX"
  /usr/lib/wine/wineserver64 -p >/dev/null 2>&1 </dev/null
  wine_started=true
  "$wine" cmd /c exit >/dev/null 2>&1 </dev/null || true
fi
control() { standin_control "$work/swis.pem" "$port" "$@" -H 'Content-Type: application/json'; }

# One install; prints "wall user sys maxrss_kb ok requests peak_in_flight connections". Under
# wine the program gets no terminal (on one it would count as started from the desktop and wait for
# Enter at the end); its peak is that of the wine process that runs it.
measure() {
  local name=$1 parallel=$2
  control DELETE /_control/counters >/dev/null
  local printed
  local args=(install -d "$swis" -u admin -p admin-secret -k bench-key -t bench-token)
  if [[ $name == windows ]]; then
    printed=$(ORVELLA_SW_PARALLEL=$parallel /usr/bin/time -f '%e %U %S %M' -o "$work/time" \
      "$wine" "$win_tool" "${args[@]}" --sw_ca_cert "Z:${work//\//\\}\\swis.pem" </dev/null 2>&1 || true)
  else
    printed=$(ORVELLA_SW_PARALLEL=$parallel standin_run_tool /usr/bin/time -f '%e %U %S %M' -o "$work/time" \
      "$tool" "${args[@]}" --sw_ca_cert "$work/swis.pem" 2>&1 || true)
  fi
  local ok=no
  [[ $printed == *"Orvella SolarWinds integration installed"* ]] && ok=yes
  local counters
  counters=$(control GET /_control/counters | jq -r '"\(.requests) \(.peak_in_flight) \(.connections_opened)"')
  echo "$(tail -1 "$work/time") $ok $counters"
}

table=$out/results.tsv
printf 'N\tway\tstate\twall_s\tuser_s\tsys_s\tpeak_mb\tok\trequests\tpeak_in_flight\tconnections\tlower_bound_s\tratio\n' >"$table"
for n in "${sizes[@]}"; do
  # The critical path is about fourteen requests one after another (with the look after
  # writing); the 2N assignments spread over the bound.
  lower=$(awk -v n="$n" -v d="$delay" -v b="$bound" 'BEGIN { printf "%.3f", (14 + (2*n)/b) * d / 1000 }')
  for way in "${ways[@]}"; do
    name=${way%%:*} parallel=${way##*:}
    control POST /_control/reset -d "{\"alerts\": $n}" >/dev/null
    control DELETE /_control/faults >/dev/null
    control POST /_control/faults -d "{\"op\": \"*\", \"delay_ms\": $delay}" >/dev/null
    for state in fresh present; do
      read -r wall user sys rss ok requests peak conns < <(measure "$name" "$parallel")
      ratio=$(awk -v w="$wall" -v l="$lower" 'BEGIN { printf "%.2f", w / l }')
      printf '%s\t%s\t%s\t%s\t%s\t%s\t%.1f\t%s\t%s\t%s\t%s\t%s\t%s\n' "$n" "$name" "$state" "$wall" "$user" "$sys" \
        "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$ok" "$requests" "$peak" "$conns" "$lower" "$ratio" >>"$table"
      tail -1 "$table"
    done
  done
done

echo
column -t -s $'\t' "$table"

# A re-install with nothing to do costs a fixed number of requests whatever N: the alert query,
# then per action its lookup, its properties and its assignments.
echo
awk -F'\t' '$3 == "present" && !seen[$1]++ {
  printf "re-install with nothing to do, N = %s (%s): %s requests%s\n", $1, $2, $9, ($9 > 15 ? " (over 15)" : "")
}' "$table"

"$here/bench/plot.sh" "$table" "$out/install-wall-time.png" "$delay" "$bound"
echo "table: $table"
