#!/usr/bin/env bash
# Takes the README's pictures of the Windows installer window: runs the window tests under wine on
# an Xvfb display of its own and, whenever the test program asks (a NAME.request file in the
# folder named by ORVELLA_SCREENSHOTS), takes the window from the display with ImageMagick's
# import into OUT/NAME.png.
#
#   window_screenshots.sh [OUT]     (OUT: docs/windows; the trees: build-win/ and build/, or
#                                    $WIN_BUILD_DIR and $BUILD_DIR)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out=$(realpath -m "${1:-$here/docs/windows}")
build=${WIN_BUILD_DIR:-$here/build-win}
native=${BUILD_DIR:-$here/build}
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix-window} WINEDEBUG=-all
export ORVELLA_WINDOW_PROGRAM=$build/orvella-solarwinds-setup.exe
work=$(mktemp -d)
chmod 755 "$work"
mkdir -p "$out"
Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
cleanup() { kill "$xvfb" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
export ORVELLA_SCREENSHOTS=$work
"$native/tools/swis-server/standin-launcher" /usr/lib/wine/wine64 "$build/tests/wine/window_tests.exe" &
tests=$!
while kill -0 "$tests" 2>/dev/null; do
  for request in "$work"/*.request; do
    [[ -e $request ]] || continue
    name=$(basename "$request" .request)
    window=$(xdotool search --name "^Orvella SolarWinds Installer$" | tail -1)
    import -window "$window" "$work/$name.tmp.png"
    convert "$work/$name.tmp.png" -colors 64 "PNG8:$out/$name.png"
    rm "$request"
    mv "$work/$name.tmp.png" "$work/$name.png"
    echo "took $out/$name.png"
  done
  sleep 0.1
done
wait "$tests"
