#!/usr/bin/env bash
# Builds KOV with MinGW-w64 (x86_64) in build/kov-mingw, runs its unit tests
# under Wine and its acceptance tests: the sender runs under Wine in one
# network namespace, the receiver and tshark in another joined by a veth
# pair; the dialog runs in Xvfb. Exits non-zero when anything fails.
#
# Usage: tools/test-kov.sh [CTEST-OPTION...]   (as root: it makes network namespaces)
# The options go to the acceptance run, e.g. -R long_pause --repeat until-fail:10
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/kov-mingw
jobs=${KOV_JOBS:-16}

"$root/tools/install-deps.sh" kov

echo "== KOV: MinGW build in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw64.cmake" \
      -DAGENT_WERROR=ON >/dev/null
cmake --build "$build" -j"$jobs"

# One private Wine prefix, initialised once and kept with the build.
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.kov-ready" ]; then
  echo "== KOV: initialising the Wine prefix"
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 </dev/null
  # Times New Roman is what the dialog asks for; Liberation Serif has its
  # metrics. A virtual desktop gives the windows frames in screenshots.
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Times New Roman' /t REG_SZ \
       /d 'Liberation Serif' /f >/dev/null 2>&1 </dev/null
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >/dev/null 2>&1 </dev/null
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1024x600 /f \
       >/dev/null 2>&1 </dev/null
  wineserver -w
  touch "$WINEPREFIX/.kov-ready"
fi
# A server left from an earlier use of the prefix would create the sockets
# in its own namespace: this run starts its own inside the sending one.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

id=$$
export KOV_TX=kovtx$id KOV_RX=kovrx$id
export KOV_TX_IF=kvt$id KOV_RX_IF=kvr$id KOV_BARE_IF=kvn$id
export KOV_TX_ADDR=192.0.2.1 KOV_RX_ADDR=192.0.2.2
export KOV_EVIDENCE=$build/kov-acceptance
xvfb_pid=

cleanup() {
  set +e
  ip netns pids "$KOV_TX" 2>/dev/null | grep -q . && ip netns exec "$KOV_TX" wineserver -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  ip netns del "$KOV_TX" 2>/dev/null
  ip netns del "$KOV_RX" 2>/dev/null
}
trap cleanup EXIT

echo "== KOV: namespaces $KOV_TX (sender) and $KOV_RX (receiver)"
ip netns add "$KOV_TX"
ip netns add "$KOV_RX"
ip link add "$KOV_TX_IF" type veth peer name "$KOV_RX_IF"
ip link set "$KOV_TX_IF" netns "$KOV_TX"
ip link set "$KOV_RX_IF" netns "$KOV_RX"
# A second card that never gets an IPv4 address.
ip link add "$KOV_BARE_IF" type veth peer name "kvm$id"
ip link set "$KOV_BARE_IF" netns "$KOV_TX"
ip link set "kvm$id" netns "$KOV_RX"
ip -n "$KOV_TX" addr add "$KOV_TX_ADDR/24" dev "$KOV_TX_IF"
ip -n "$KOV_RX" addr add "$KOV_RX_ADDR/24" dev "$KOV_RX_IF"
for ns in "$KOV_TX" "$KOV_RX"; do ip -n "$ns" link set lo up; done
ip -n "$KOV_TX" link set "$KOV_TX_IF" up
ip -n "$KOV_TX" link set "$KOV_BARE_IF" up
ip -n "$KOV_RX" link set "$KOV_RX_IF" up
ip -n "$KOV_RX" link set "kvm$id" up

displayfile=$(mktemp)
ip netns exec "$KOV_TX" Xvfb -displayfd 7 -nolisten tcp -screen 0 1280x800x24 \
   7>"$displayfile" 2>/dev/null </dev/null &
xvfb_pid=$!
# Xvfb writes its display number once it accepts clients.
for _ in $(seq 600); do [ -s "$displayfile" ] && break; sleep 0.05; done
[ -s "$displayfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$displayfile")
rm -f "$displayfile"

# The persistent server and Wine's own services start once, with their
# output away from any pipe a test reads.
ip netns exec "$KOV_TX" wineserver -p
ip netns exec "$KOV_TX" wine cmd /c exit >/dev/null 2>&1 </dev/null

rm -rf "$KOV_EVIDENCE"
status=0
echo "== KOV: unit tests under Wine"
ip netns exec "$KOV_TX" ctest --test-dir "$build" -L unit --output-on-failure || status=1
echo "== KOV: acceptance"
ip netns exec "$KOV_TX" ctest --test-dir "$build" -L kov-acceptance --output-on-failure "$@" || status=1
echo "== KOV: screenshots in $KOV_EVIDENCE"
exit $status
