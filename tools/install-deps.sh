#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and demonstrates with.
# Idempotent: a second run installs nothing and returns quickly.
# Usage: tools/install-deps.sh [all|build|cross|kov|peers] ...
set -euo pipefail

build_pkgs=(build-essential cmake ninja-build pkg-config libmxml-dev libssl-dev
            googletest python3 python3-pytest libxml2-utils util-linux iproute2
            procps psmisc file binutils)
cross_pkgs=(g++-arm-linux-gnueabihf qemu-user-static
            libmxml-dev:armhf libssl-dev:armhf libstdc++6:armhf)
kov_pkgs=(g++-mingw-w64-x86-64 wine wine64 xvfb fonts-liberation xdotool x11-apps
          imagemagick tshark)
peer_pkgs=(curl openssl stun-server coturn apache2 vsftpd tshark python3-sysv-ipc)

want=("$@")
[ ${#want[@]} -eq 0 ] && want=(all)

pkgs=()
need_armhf=0
for w in "${want[@]}"; do
  case "$w" in
    all)   pkgs+=("${build_pkgs[@]}" "${cross_pkgs[@]}" "${kov_pkgs[@]}" "${peer_pkgs[@]}"); need_armhf=1 ;;
    build) pkgs+=("${build_pkgs[@]}") ;;
    cross) pkgs+=("${build_pkgs[@]}" "${cross_pkgs[@]}"); need_armhf=1 ;;
    kov)   pkgs+=("${build_pkgs[@]}" "${kov_pkgs[@]}") ;;
    peers) pkgs+=("${build_pkgs[@]}" "${peer_pkgs[@]}") ;;
    *) echo "unknown package set: $w" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

export DEBIAN_FRONTEND=noninteractive
if [ "$need_armhf" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx armhf; then
  dpkg --add-architecture armhf
fi
echo "installing: ${missing[*]}"
# Package scripts must not start daemons on the build machine; the tests start
# their own peers on loopback.
policy=/usr/sbin/policy-rc.d
made_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' > "$policy"; chmod 755 "$policy"; made_policy=1
fi
trap '[ "$made_policy" = 1 ] && rm -f "$policy"' EXIT
echo "wireshark-common wireshark-common/install-setuid boolean false" | debconf-set-selections
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
