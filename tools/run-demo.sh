#!/usr/bin/env bash
# Builds the agent and its simulated gateway, creates a gateway root and
# starts the agent in it in the foreground, its log on the terminal.
# Ctrl-C stops it (the agent saves its value store and releases its lock).
# KEEP_ROOT=1 keeps the gateway root for a look afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
tools/install-deps.sh build peers
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j"$(nproc)"

R=$(mktemp -d /tmp/gw.XXXXXX)
cleanup() {
  if [ "${KEEP_ROOT:-0}" = 1 ]; then
    echo "gateway root kept: $R"
  else
    rm -rf "$R"
  fi
}
trap cleanup EXIT
tools/mkroot "$R" --build build/native
echo "gateway root: $R"
echo "starting: AGENT_ROOT=$R agent -F $R/qvconf/ -D 0 -M 0"

# The daemon's working directory holds the gateway's scripts it runs.
cd "$R/qvrom/qvconf/tr069/bin"
set +e
AGENT_ROOT="$R" PATH="$R/sim/bin:$PATH" "$top/build/native/agent/agent" -F "$R/qvconf/" -D 0 -M 0
status=$?
set -e
echo "agent ended with status $status"
