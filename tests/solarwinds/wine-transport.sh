#!/usr/bin/env bash
# Runs the WinHTTP transport's test under wine against the stand-in SWIS server, a plain-HTTP
# stand-in and tinyproxy, all native on 127.0.0.1 (wine shares the host's network).
#
#   tests/solarwinds/wine-transport.sh [gtest arguments...]
#
# NATIVE_BUILD   native build folder holding tools/swis-server/swis-server (default: build; the
#                target is built there when missing)
# WIN_BUILD      folder for this script's wine folder and stand-ins' files (default:
#                build-wine-transport)
# WINEPREFIX     wine's folder (default: $WIN_BUILD/wineprefix)
# TEST_PROGRAM   the test program (ctest passes the Windows tree's). Without it the program is
#                built in the Windows tree (build-win, or $WIN_BUILD_DIR), made first by
#                scripts/windows.sh --build-tests when it does not exist yet.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
native=${NATIVE_BUILD:-$root/build}
out=${WIN_BUILD:-$root/build-wine-transport}
mkdir -p "$out"
export WINEPREFIX=${WINEPREFIX:-$out/wineprefix} WINEDEBUG=${WINEDEBUG:--all}
wine=/usr/lib/wine/wine64

program=${TEST_PROGRAM:-}
if [[ -z $program ]]; then
    # The Windows tree knows the transport's sources; a list here would fall behind it.
    win_tree=${WIN_BUILD_DIR:-$root/build-win}
    if [[ ! -f $win_tree/CMakeCache.txt ]] || ! grep -q '^ORVELLA_TESTS:BOOL=ON' "$win_tree/CMakeCache.txt"; then
        WIN_BUILD_DIR=$win_tree "$root/scripts/windows.sh" --build-tests
    fi
    cmake --build "$win_tree" --target transport_tests -j"${JOBS:-$(nproc)}"
    program=$win_tree/tests/wine/transport_tests.exe
fi

if [[ ! -x $native/tools/swis-server/swis-server ]]; then
    cmake --build "$native" --target swis-server -j2
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# One wineserver for the whole run; it ends by itself a few seconds after the last program.
/usr/lib/wine/wineserver64 -p5 >/dev/null 2>&1 </dev/null &

# shellcheck source=../../scripts/lib/standin.sh
source "$root/scripts/lib/standin.sh"
server=$native/tools/swis-server/swis-server
standin_start swis_url "$work/swis.out" "$server" --port 0 --alerts 3 --cert-out "$work/swis.pem"
standin_start plain_url "$work/plain.out" "$server" --port 0 --http
swis_port=${swis_url##*:}
plain_port=${plain_url##*:}

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/other.key" -out "$work/other.pem" \
    -days 2 -subj /CN=SolarWinds-Orion 2>/dev/null
fingerprint=$(openssl x509 -in "$work/swis.pem" -noout -fingerprint -sha256 | sed 's/.*=//')

proxy_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$work/tinyproxy.conf" <<EOF
Port $proxy_port
Listen 127.0.0.1
Timeout 60
LogFile "$work/tinyproxy.log"
LogLevel Connect
MaxClients 20
Allow 127.0.0.1
EOF
tinyproxy -d -c "$work/tinyproxy.conf" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$proxy_port") 2>/dev/null && break
    sleep 0.1
done

windows_path() { echo "Z:${1//\//\\}"; }
ORVELLA_TEST_SWIS_PORT=$swis_port \
ORVELLA_TEST_SWIS_CERT=$(windows_path "$work/swis.pem") \
ORVELLA_TEST_SWIS_SHA256=$fingerprint \
ORVELLA_TEST_PLAIN_PORT=$plain_port \
ORVELLA_TEST_OTHER_CERT=$(windows_path "$work/other.pem") \
ORVELLA_TEST_PROXY_PORT=$proxy_port \
ORVELLA_TEST_PROXY_LOG=$(windows_path "$work/tinyproxy.log") \
    "$wine" "$program" "$@" && status=0 || status=$?
[[ -n ${KEEP_PROXY_LOG:-} ]] && cp "$work/tinyproxy.log" "$KEEP_PROXY_LOG"
exit $status
