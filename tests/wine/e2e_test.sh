#!/usr/bin/env bash
# The Windows executable end to end under wine against the native stand-in SWIS server on
# loopback (wine shares the host's network), with N alert definitions:
#
#   e2e_test.sh EXE SWIS_SERVER [N]
#
# install (each assignment once, read from the stand-in's state), status 0, uninstall, an
# untrusted certificate refused before any request reaches the server, and the server's own
# certificate trusted through --sw_ca_cert. The password carries non-ASCII characters, so it also
# shows that arguments reach the server as typed.
set -euo pipefail
exe=$1
server=$2
alerts=${3:-1000}
here=$(cd "$(dirname "$0")" && pwd)
wine=${ORVELLA_WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=${WINEDEBUG:--all} LC_ALL=C.UTF-8
work=$(mktemp -d)
pids=()
cleanup() {
  standin_stop_all
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=../../scripts/lib/standin.sh
source "$here/../../scripts/lib/standin.sh"

failures=0
passes=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then passes=$((passes + 1)); echo "ok: $name"; else failures=$((failures + 1)); echo "FAILED: $name"; fi
}
equals() {  # equals EXPECTED ACTUAL
  [[ $1 == "$2" ]] || { echo "  expected [$1], got [$2]"; return 1; }
}

password='Ünïcödé-pä€s'
standin_start swis "$work/swis.out" "$server" --port 0 --alerts "$alerts" \
  --cert-out "$work/swis.pem" --admin "admin:$password"
port=${swis##*:}
control() { standin_control "$work/swis.pem" "$port" "$@"; }

# tool NAME ARGS...: runs the executable with standard input and output redirected; its status,
# standard output and standard error go to $work/NAME.{status,out,err}.
tool() {
  local name=$1; shift
  local status=0
  "$wine" "$exe" "$@" </dev/null >"$work/$name.out" 2>"$work/$name.err" || status=$?
  echo "$status" >"$work/$name.status"
}
status_of() { cat "$work/$1.status"; }
common=(-d "$swis" -u admin -p "$password" --sw_ca_cert "$work/swis.pem")

# An untrusted certificate first: no request may reach the server.
control DELETE /_control/requests >/dev/null
tool untrusted status -d "$swis" -u admin -p "$password"
check "an untrusted certificate fails the run (1)" equals 1 "$(status_of untrusted)"
check "and no request reached the server, credentials included" \
  equals 0 "$(control GET /_control/requests | jq length)"

start=$(date +%s%N)
tool install install "${common[@]}" -k e2e-app-key-0123 -t e2e-token-4567 -b https://orvella.test/oim
milliseconds=$((($(date +%s%N) - start) / 1000000))
check "install succeeds (0)" equals 0 "$(status_of install)"
check "install prints its outcome" grep -q "Orvella SolarWinds integration installed" "$work/install.out"
control GET /_control/state >"$work/state.json"
check "two actions" equals 2 "$(jq '.actions | length' "$work/state.json")"
check "each alert definition has each action once" equals "$((2 * alerts))" \
  "$(jq '[.assignments[] | [.ParentID, .CategoryType]] | unique | length' "$work/state.json")"
check "and no assignment twice" equals "$((2 * alerts))" "$(jq '.assignments | length' "$work/state.json")"
echo "install of $alerts alert definitions under wine: $milliseconds ms"

tool status status "${common[@]}"
check "status reports complete (0)" equals 0 "$(status_of status)"
check "status says so" grep -q "Orvella SolarWinds integration is complete" "$work/status.out"

tool uninstall uninstall "${common[@]}"
check "uninstall succeeds (0)" equals 0 "$(status_of uninstall)"
control GET /_control/state >"$work/state.json"
check "no action is left" equals 0 "$(jq '.actions | length' "$work/state.json")"

tool wrong status -d "$swis" -u admin -p "not-the-password" --sw_ca_cert "$work/swis.pem"
check "a wrong password is refused (1)" equals 1 "$(status_of wrong)"

echo "$passes passed, $failures failed"
((failures == 0))
