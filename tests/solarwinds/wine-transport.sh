#!/usr/bin/env bash
# Builds the WinHTTP transport's test for Windows with the mingw-w64 cross compiler and runs it
# under wine against the stand-in SWIS server, a plain-HTTP stand-in and tinyproxy, all native on
# 127.0.0.1 (wine shares the host's network).
#
#   tests/solarwinds/wine-transport.sh [gtest arguments...]
#
# NATIVE_BUILD   native build folder holding tools/swis-server/swis-server (default: build; the
#                target is built there when missing)
# WIN_BUILD      folder for the cross-built objects and the test program (default: build-wine-transport)
# WINEPREFIX     wine's folder (default: $WIN_BUILD/wineprefix)
# TEST_PROGRAM   a test program already built (by a cross build's CMake, for instance): run that
#                one instead of building it here
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
native=${NATIVE_BUILD:-$root/build}
out=${WIN_BUILD:-$root/build-wine-transport}
mkdir -p "$out/include" "$out/obj"
export WINEPREFIX=${WINEPREFIX:-$out/wineprefix} WINEDEBUG=${WINEDEBUG:--all}
wine=/usr/lib/wine/wine64
cxx=x86_64-w64-mingw32-g++-posix

program=${TEST_PROGRAM:-}
if [[ -z $program ]]; then
    program=$out/https_transport_winhttp_test.exe
    # Only the header-only libraries' own folders: the host's whole include folder would shadow
    # the mingw C library's headers.
    ln -sfn /usr/include/fmt "$out/include/fmt"
    ln -sfn /usr/include/nlohmann "$out/include/nlohmann"
    gtest=/usr/src/googletest/googletest
    flags=(-std=c++23 -O1 -g0 -Wall -Wextra -Wno-missing-field-initializers -DFMT_HEADER_ONLY
           -D_WIN32_WINNT=0x0A00 -I"$root/src" -I"$out/include" -I"$gtest/include" -I"$gtest")

    # Every object is compiled each run; ccache (when installed) makes that cheap.
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(ccache)
    fi
    objects=()
    for source in "$gtest/src/gtest-all.cc" "$gtest/src/gtest_main.cc" \
        "$root"/src/solarwinds/{https_transport_winhttp,certificate_file_win,proxy,transport}.cpp \
        "$root"/src/core/{case_folding,percent_encoding}.cpp "$root/src/platform/wide_text_win.cpp" \
        "$root/tests/solarwinds/https_transport_winhttp_test.cpp"; do
        object="$out/obj/$(basename "${source%.*}").o"
        rm -f "$object"  # a failed compilation then fails the link
        nice -n 10 "${launcher[@]}" "$cxx" "${flags[@]}" -c "$source" -o "$object" &
        objects+=("$object")
        while (($(jobs -rp | wc -l) >= 2)); do wait -n; done  # two at a time: the machine is shared
    done
    wait
    nice -n 10 "$cxx" -static -o "$program" "${objects[@]}" \
        -lwinhttp -lcrypt32 -lws2_32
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
