#!/usr/bin/env bash
# The quick start's main job: sets everything up, then installs the Orvella integration against the
# bundled stand-in SWIS server, shows what was created, fires an alert and its reset, shows what
# reached the stand-in Orvella endpoint, and uninstalls again. Cleans up every process it started.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build-demo}
alerts=${DEMO_ALERTS:-36}

# Only what the demo runs: the command line (without the window) and the two stand-ins, in a tree
# of its own. DEMO_SKIP_SETUP=1 uses $BUILD_DIR as it is (for example build/ of the tests).
if [[ ${DEMO_SKIP_SETUP:-} != 1 ]]; then
  echo "== Setting up (Debian packages, npm packages, build)"
  "$here/scripts/setup.sh" --demo >/dev/null
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELLA_WINDOW=OFF \
    -DORVELLA_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target orvella-solarwinds-setup swis-server orvella-endpoint \
    >/dev/null
fi

tool=$build/orvella-solarwinds-setup
work=$(mktemp -d)
pids=()
cleanup() {
  standin_stop_all
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=lib/standin.sh
source "$here/scripts/lib/standin.sh"

standin_start swis "$work/swis.out" \
  "$build/tools/swis-server/swis-server" --port 0 --alerts "$alerts" --cert-out "$work/swis.pem"
standin_start endpoint "$work/endpoint.out" "$build/tools/swis-server/orvella-endpoint" --port 0
port=${swis##*:}

control() { standin_control "$work/swis.pem" "$port" "$@"; }
run_tool() { standin_run_tool "$tool" "$@"; }

echo
echo "== Stand-in SWIS server at $swis with $alerts alert definitions (self-signed certificate)"
echo "== Stand-in Orvella endpoint at $endpoint"

echo
echo "== 1. orvella-solarwinds-setup install (trusting the server's certificate file)"
run_tool install -d "$swis" -u admin -p admin-secret -k demo-app-key -t demo-api-token \
  -b "$endpoint/oim" --sw_ca_cert "$work/swis.pem"

echo
echo "== 2. What the server now holds"
control GET /_control/state >"$work/state.json"
jq -r '.actions[] | "action \(.ActionID): \(.Title) (\(.ActionTypeID))"' "$work/state.json"
jq -r '.properties[] | select(.PropertyName != "HttpRequestBody")
       | "  action \(.ActionID) property \(.PropertyName) = \(.PropertyValue)"' "$work/state.json"
jq -r '.properties[] | select(.PropertyName == "HttpRequestBody")
       | "  action \(.ActionID) property HttpRequestBody = \(.PropertyValue | length) characters of JSON with alert macros"' "$work/state.json"
jq -r '.assignments | group_by(.CategoryType)[]
       | "assignments in category \(.[0].CategoryType): \(length)"' "$work/state.json"

echo
echo "== 3. Alert 1 fires: the trigger action posts to the endpoint"
control POST /_control/fire -H 'Content-Type: application/json' -d '{"alert_id":1,"category":"Trigger"}' >/dev/null
curl -sS "$endpoint/_received" | jq '.[-1] | {method, path, query, body: (.body | fromjson)}'

echo
echo "== 4. Alert 1 resets: the reset action posts with \"reset\": true"
control POST /_control/fire -H 'Content-Type: application/json' -d '{"alert_id":1,"category":"Reset"}' >/dev/null
curl -sS "$endpoint/_received" | jq '.[-1] | {path, reset: (.body | fromjson | .reset)}'

echo
echo "== 5. orvella-solarwinds-setup uninstall"
run_tool uninstall -d "$swis" -u admin -p admin-secret --sw_ca_cert "$work/swis.pem"

echo
echo "== 6. Actions left on the server"
control GET /_control/state | jq -r '"actions: \(.actions | length), properties: \(.properties | length), assignments: \(.assignments | length)"'
