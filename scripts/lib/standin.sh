# Shell helpers shared by the demo and the benchmark: start the stand-in servers, talk to their
# control interface, run the tool in a terminal. Source it; it defines functions only.

# standin_start VAR OUT COMMAND...: starts a server in the background, records its pid in the
# array `pids` and sets VAR to the address from its "listening on" line.
standin_start() {
  local var=$1 out=$2; shift 2
  "$@" >"$out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    if grep -q "listening on" "$out"; then
      printf -v "$var" '%s' "$(sed -n 's/.*listening on \(.*\)$/\1/p' "$out" | head -1)"
      return
    fi
    sleep 0.1
  done
  echo "server did not start: $*" >&2; cat "$out" >&2; return 1
}

standin_stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}

# standin_control CERT PORT METHOD PATH [curl args...]: a control call to the stand-in SWIS server.
# Its certificate is self-signed with the common name SolarWinds-Orion, like a real server's, so
# curl reaches it under that name and trusts the certificate file.
standin_control() {
  local cert=$1 port=$2 method=$3 path=$4; shift 4
  curl -sS --fail -X "$method" --cacert "$cert" \
    --connect-to "SolarWinds-Orion:$port:127.0.0.1:$port" "https://SolarWinds-Orion:$port$path" "$@"
}

# The command line needs a terminal on standard output; `script` gives it one even when the
# caller's output is piped.
standin_run_tool() { script -qefc "$(printf '%q ' "$@")" /dev/null; }
