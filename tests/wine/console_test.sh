#!/usr/bin/env bash
# The Windows executable on a real console: wine gives a program started on a terminal a console
# there, and tmux is the terminal, typed into and read back as a person would.
#
#   console_test.sh EXE SWIS_SERVER
#
# - the masked password prompt (one "*" per character, Backspace, non-ASCII characters) shown on
#   the console while standard output goes to a file, and the password reaching the stand-in SWIS
#   server intact;
# - Ctrl-D at the masked prompt ends the input as on Linux (exit status 1);
# - Ctrl-C at the masked prompt ends the process with the status of a console process ended by
#   Ctrl-C (0xC000013A; a POSIX parent of wine sees its low byte, 58);
# - alone on its console (as after a double-click in Explorer) the program waits for Enter after
#   its usage; with standard input not a console it never waits.
set -euo pipefail
exe=$1
server=$2
here=$(cd "$(dirname "$0")" && pwd)
wine=${ORVELLA_WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=${WINEDEBUG:--all} LC_ALL=C.UTF-8
work=$(mktemp -d)
socket=orvella-console-$$
pids=()
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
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

# run NAME COMMAND: starts COMMAND (a shell line) in a fresh tmux window; its exit status goes to
# $work/NAME.status.
run() {
  local name=$1 line=$2
  rm -f "$work/$name.status"
  tmux -L "$socket" new-window -d -n "$name" \
    "cd '$work' && $line; echo \$? > '$work/$name.status'; sleep 600"
}
screen() { tmux -L "$socket" capture-pane -p -t "$1" -S -50 | sed '/^$/d'; }
keys() { tmux -L "$socket" send-keys -t "$@"; }
# waitfor NAME TEXT: true once the window shows TEXT (bounded).
waitfor() {
  for _ in $(seq 150); do
    screen "$1" | grep -qF -- "$2" && return 0
    sleep 0.2
  done
  echo "--- screen of $1:"; screen "$1"; return 1
}
# waitline NAME REGEX: true once a line of the window matches REGEX whole (bounded).
waitline() {
  for _ in $(seq 150); do
    screen "$1" | grep -qxE -- "$2" && return 0
    sleep 0.2
  done
  echo "--- screen of $1:"; screen "$1"; return 1
}
# exited NAME: the exit status of the command of window NAME once it has ended (bounded).
exited() {
  for _ in $(seq 150); do
    [[ -s $work/$1.status ]] && { cat "$work/$1.status"; return 0; }
    sleep 0.2
  done
  echo "still running"
}

# enter NAME: wine gives a program started on a terminal a console of its own, as Explorer does:
# it waits for Enter after its outcome. Gives it.
enter() {
  waitfor "$1" "Press Enter to close this window." && keys "$1" Enter
}

password='pä€s'
standin_start swis "$work/swis.out" "$server" --port 0 --alerts 3 --cert-out "$work/swis.pem" \
  --admin "admin:$password"
tmux -L "$socket" new-session -d -s console -x 160 -y 40 "sleep 3600"

# The masked prompt, standard output in a file.
run masked "'$wine' '$exe' status -d '$swis' -u admin --sw_ca_cert '$work/swis.pem' > out.txt"
check "the prompt shows on the console while standard output is redirected" \
  waitfor masked "Please enter 'sw_password' (SolarWinds Password):"
keys masked -l "${password}X"
keys masked BSpace
check "one star per character, Backspace erasing one" waitline masked '\*{4} *'
keys masked Enter
enter masked
check "the password reaches the server intact: status runs and finds nothing installed (3)" \
  test "$(exited masked)" = 3
check "standard output holds the report, not the prompt" \
  bash -c "grep -q 'is not complete' '$work/out.txt' && ! grep -q 'Please enter' '$work/out.txt'"

# Ctrl-D at the masked prompt: end of input. (Ctrl-Z, the Windows key for it, cannot be typed
# here: on a terminal it suspends wine itself. The unit tests give it to the reader.)
run ctrld "'$wine' '$exe' status -d '$swis' -u admin 2> err.txt"
waitfor ctrld "Please enter 'sw_password'" >/dev/null
keys ctrld C-d
enter ctrld
check "Ctrl-D at the masked prompt ends the input with status 1" test "$(exited ctrld)" = 1
check "and says so" grep -q "no answer for 'sw_password': input ended" "$work/err.txt"

# Ctrl-C at the masked prompt.
run ctrlc "'$wine' '$exe' status -d '$swis' -u admin"
waitfor ctrlc "Please enter 'sw_password'" >/dev/null
keys ctrlc -l "ab"
waitfor ctrlc "**" >/dev/null
keys ctrlc C-c
check "Ctrl-C ends the process as Ctrl-C does (0xC000013A, seen here as 58)" test "$(exited ctrlc)" = 58

# Alone on its console: waits for Enter after the usage.
run alone "'$wine' '$exe'"
check "without arguments on a terminal it says where the window opens" waitfor alone "the installer window opens from Explorer"
check "and waits for Enter after the usage" waitfor alone "Press Enter to close this window."
sleep 1
check "still waiting" test ! -s "$work/alone.status"
keys alone Enter
check "Enter closes it with status 0" test "$(exited alone)" = 0

# Standard input not a console: no waiting.
run redirected "'$wine' '$exe' < /dev/null > usage.txt 2>&1"
check "with input redirected it never waits" test "$(exited redirected)" = 0
check "and prints the usage" grep -q "Usage:" "$work/usage.txt"

echo "$passes passed, $failures failed"
((failures == 0))
