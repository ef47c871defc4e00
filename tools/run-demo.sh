#!/usr/bin/env bash
# Builds the agent and its simulated gateway, creates a gateway root, starts
# the bundled test ACS (tests/peers/acs.py) on loopback and the agent in the
# foreground with its ACS URL pointed at it. The terminal shows each session
# as the ACS sees it: the Inform, the InformResponse, the ACS's requests and
# the end of the session; a periodic Inform follows every PERIODIC seconds.
# Ctrl-C stops both (the agent saves its value store and releases its lock).
#
#   PERIODIC=30     periodic-inform interval in seconds
#   RAW=1           also print every byte the ACS receives
#   AGENT_LOG=1     the agent's log on the terminal too (else in $R/var/cpe.log)
#   KEEP_ROOT=1     keep the gateway root for a look afterwards
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
tools/install-deps.sh build peers
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j"$(nproc)"

R=$(mktemp -d /tmp/gw.XXXXXX)
acs_pid=
cleanup() {
  if [ -n "$acs_pid" ]; then
    kill "$acs_pid" 2>/dev/null || true
    wait "$acs_pid" 2>/dev/null || true
  fi
  if [ "${KEEP_ROOT:-0}" = 1 ]; then
    echo "gateway root kept: $R"
  else
    rm -rf "$R"
  fi
}
trap cleanup EXIT
tools/mkroot "$R" --build build/native

# A free loopback port for the ACS, and the root's value store pointed at it.
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url="http://127.0.0.1:$port/acs"
/usr/bin/python3 - "$R/qvconf/cpe_mib.xml" "$url" "${PERIODIC:-30}" <<'EOF'
import re, sys
path, url, interval = sys.argv[1:]
text = open(path).read()
for name, value in (("URL", url), ("PeriodicInformInterval", interval)):
    text, n = re.subn(r'(<param\s+name="%s">)[^<]*(</param>)' % name,
                      lambda m: m.group(1) + value + m.group(2), text, count=1)
    assert n == 1, name
open(path, "w").write(text)
EOF

acs_args=(--listen "127.0.0.1:$port" --get InternetGatewayDevice.DeviceInfo.SoftwareVersion)
[ "${RAW:-0}" = 1 ] && acs_args+=(--raw)
/usr/bin/python3 -u tests/peers/acs.py "${acs_args[@]}" &
acs_pid=$!

echo "gateway root: $R"
echo "starting: AGENT_ROOT=$R agent -F $R/qvconf/ -D 0 (ACS $url)"
log_mode=1
[ "${AGENT_LOG:-0}" = 1 ] && log_mode=2
[ "$log_mode" = 1 ] && echo "agent log: $R/var/cpe.log"

# The daemon's working directory holds the gateway's scripts it runs.
cd "$R/qvrom/qvconf/tr069/bin"
set +e
AGENT_ROOT="$R" PATH="$R/sim/bin:$PATH" "$top/build/native/agent/agent" -F "$R/qvconf/" -D 0 -L 4 -M "$log_mode"
status=$?
set -e
echo "agent ended with status $status"
