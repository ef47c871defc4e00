#!/usr/bin/env bash
# Builds the agent and its simulated gateway. Starting the agent against the
# bundled test ACS follows once the daemon's start-up is in place.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build peers
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j"$(nproc)"
echo "built: build/native"
