#!/usr/bin/env bash
# The Windows executable started from a folder it cannot write, under wine: its log goes to
# %LOCALAPPDATA%\orvella-solarwinds-setup\, holds the run's outcome, and the failure's last line
# names it there.
#
#   log_fallback_test.sh EXE
#
# Wine gives a folder no access rules of its own (a read-only attribute does not keep files out of
# a folder), so the folder is closed on the Unix side: without write permission for a normal user,
# and immutable (chattr +i) for root, whom permissions do not stop. That wine cannot create a file
# there is checked first. The copy gets a name of its own, and with it a log file of its own in the
# shared prefix's %LOCALAPPDATA%.
set -euo pipefail
exe=$1
wine=${ORVELLA_WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=${WINEDEBUG:--all} LC_ALL=C.UTF-8
prefix=${WINEPREFIX:-$HOME/.wine}
name=fallback-$$
work=$(mktemp -d)
bin=$work/bin
log=
cleanup() {
  [[ $EUID -ne 0 ]] || chattr -i "$bin" 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
  [[ -z $log ]] || rm -f "$log"
}
trap cleanup EXIT

failures=0
check() {  # check NAME CONDITION...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else failures=$((failures + 1)); echo "FAILED: $what"; fi
}

# The Unix path of a wine path "X:\...", through the prefix's drive links.
unix_path() {
  local path=${1//\\//}
  local drive=${path:0:2}
  echo "$prefix/dosdevices/${drive,,}${path:2}"
}

mkdir -p "$bin"
cp "$exe" "$bin/$name.exe"
if [[ $EUID -eq 0 ]]; then chattr +i "$bin"; else chmod a-w "$bin"; fi
# The premise, seen from a Windows program: nothing can be created beside the executable.
"$wine" cmd /c "echo probe> Z:${bin//\//\\}\\probe.txt" </dev/null >/dev/null 2>&1 || true
if [[ -e $bin/probe.txt ]]; then
  echo "FAILED: the premise: wine could write to $bin"
  exit 1
fi
echo "ok: wine cannot create a file in $bin"

local_app_data=$("$wine" cmd /c echo %LOCALAPPDATA% </dev/null 2>/dev/null | tr -d '\r')
[[ $local_app_data == [A-Za-z]:\\* ]] || { echo "FAILED: %LOCALAPPDATA% is [$local_app_data]"; exit 1; }
windows_log="$local_app_data\\orvella-solarwinds-setup\\$name.log"
log=$(unix_path "$windows_log")
rm -f "$log"

status=0
"$wine" "$bin/$name.exe" uninstall -d https://127.0.0.1:1 -u admin -p pw </dev/null \
  >"$work/out" 2>"$work/err" || status=$?
check "the run fails (1)" test "$status" -eq 1
check "the log is under %LOCALAPPDATA%\\orvella-solarwinds-setup\\" test -f "$log"
check "it holds the run's outcome" grep -q "Error Uninstalling Orvella Integration" "$log"
check "and the reason" grep -q "Cannot reach SolarWinds server (during action fetch)" "$log"
check "the failure's last line names it" \
  test "$(tail -n 1 "$work/err" | tr -d '\r')" == "Details are in the log file $windows_log"
check "nothing was written beside the executable" test "$(ls "$bin")" == "$name.exe"
((failures == 0)) || { echo "standard error:"; cat "$work/err"; }
((failures == 0))
