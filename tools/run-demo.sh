#!/usr/bin/env bash
# Builds the agent and its simulated gateway, creates a gateway root, starts
# the bundled test ACS (tests/peers/acs.py) on loopback and the agent with its
# ACS URL pointed at it. The terminal shows each session as the ACS sees it:
# the Inform, the InformResponse, the ACS's requests and the end of the
# session; a periodic Inform follows every PERIODIC seconds.
# Ctrl-C, SIGINT or SIGTERM to this script stops everything it started (the
# agent saves its value store and releases its lock) and removes the root.
#
#   PERIODIC=30     periodic-inform interval in seconds
#   RAW=1           also print every byte the ACS receives
#   AGENT_LOG=1     the agent's log on the terminal too (else in $R/var/cpe.log)
#   KEEP_ROOT=1     keep the gateway root for a look afterwards
#   ACS_URL=URL     inform this ACS instead of starting the bundled one
#   ACS_USER=NAME, ACS_PASSWORD=PASS   the credentials the agent gives it
#   BUILD_DIR=DIR   use the build in DIR as it is (no install, no build)
#
# docs/own-acs.md says how an ACS of one's own reaches the agent.
set -euo pipefail
# Started in the background by a script, a shell ignores SIGINT from the
# start and can never trap it: run again with SIGINT restored.
if [ "$(trap -p INT)" = "trap -- '' SIGINT" ] && [ -z "${DEMO_SIGINT_RESTORED:-}" ]; then
  DEMO_SIGINT_RESTORED=1 exec env --default-signal=INT "$0" "$@"
fi
cd "$(dirname "$0")/.."
top=$(pwd)

R=
agent_pid=
acs_pid=

# Ends one process: SIGTERM, up to 10 s for its own stop work, then SIGKILL.
stop_process() {
  local pid=$1 i
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 100; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

cleanup() {
  trap '' INT TERM HUP
  # The agent first: its stop work may still write into the root.
  if [ -n "$agent_pid" ]; then stop_process "$agent_pid"; agent_pid=; fi
  if [ -n "$acs_pid" ]; then stop_process "$acs_pid"; acs_pid=; fi
  if [ -n "$R" ]; then
    if [ "${KEEP_ROOT:-0}" = 1 ]; then
      echo "gateway root kept: $R"
    else
      rm -rf "$R"
    fi
    R=
  fi
}
trap cleanup EXIT
for sig in INT TERM HUP; do
  # shellcheck disable=SC2064
  trap "echo 'demo: stopping on SIG$sig'; exit $((128 + $(kill -l $sig)))" "$sig"
done

if [ -n "${BUILD_DIR:-}" ]; then
  build=$(cd "$BUILD_DIR" && pwd)
else
  tools/install-deps.sh build peers
  build=$top/build/native
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"$(nproc)"
fi

R=$(mktemp -d /tmp/gw.XXXXXX)
mkroot_args=(--build "$build" --periodic-interval "${PERIODIC:-30}")
if [ -n "${ACS_URL:-}" ]; then
  url=$ACS_URL
  [ -n "${ACS_USER+set}" ] && mkroot_args+=(--acs-user "$ACS_USER")
  [ -n "${ACS_PASSWORD+set}" ] && mkroot_args+=(--acs-password "$ACS_PASSWORD")
else
  # A free loopback port for the bundled ACS.
  port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  url="http://127.0.0.1:$port/acs"
fi
tools/mkroot "$R" --acs-url "$url" "${mkroot_args[@]}"

if [ -z "${ACS_URL:-}" ]; then
  acs_args=(--listen "127.0.0.1:$port" --get InternetGatewayDevice.DeviceInfo.SoftwareVersion)
  [ "${RAW:-0}" = 1 ] && acs_args+=(--raw)
  /usr/bin/python3 -u tests/peers/acs.py "${acs_args[@]}" &
  acs_pid=$!
fi

echo "gateway root: $R"
echo "starting: AGENT_ROOT=$R agent -F $R/qvconf/ -D 0 (ACS $url)"
# Where the ACS sends connection requests: the management address of the
# simulated WAN and the port and user name of the value store.
/usr/bin/python3 - "$R" <<'EOF'
import re
import sys
import xml.etree.ElementTree as ET
root = sys.argv[1]
conf = dict(line.rstrip("\n").split("=", 1) for line in open(root + "/sim/platform.conf")
            if "=" in line and not line.startswith("#"))
with open(root + "/qvconf/cpe_mib.xml", "rb") as f:
    data = f.read()
m = re.match(rb'\s*<\?xml[^>]*encoding=["\']([A-Za-z0-9._-]+)', data)
mib = ET.fromstring(data.decode(m.group(1).decode() if m else "utf-8"))
value = lambda obj, name: mib.find("obj[@name='%s']/param[@name='%s']" % (obj, name)).text or ""
print("connection requests: http://%s:%s%s (Digest, user \"%s\", password: ConnectionRequestPassword"
      " in %s/qvconf/cpe_mib.xml)" % (
          conf["wan.ip"], value("X_ZOL_AGENT", "X_ZOL_COM_connect_req_port"),
          value("X_ZOL_AGENT", "X_ZOL_COM_connect_req_path"),
          value("ManagementServer", "ConnectionRequestUsername"), root))
EOF
log_mode=1
[ "${AGENT_LOG:-0}" = 1 ] && log_mode=2
[ "$log_mode" = 1 ] && echo "agent log: $R/var/cpe.log"

# The daemon's working directory holds the gateway's scripts it runs. It runs
# in the background so that this shell takes signals while it waits.
(cd "$R/qvrom/qvconf/tr069/bin" &&
  AGENT_ROOT="$R" PATH="$R/sim/bin:$PATH" exec "$build/agent/agent" -F "$R/qvconf/" -D 0 -L 4 \
    -M "$log_mode") &
agent_pid=$!
set +e
wait "$agent_pid"
status=$?
set -e
agent_pid=
echo "agent ended with status $status"
