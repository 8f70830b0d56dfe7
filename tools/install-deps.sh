#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Installs the Debian packages that building and testing need, when some are
# missing and the script runs as root. Prints what it installs.
#   tools/install-deps.sh [PACKAGE ...]   the common packages and these
set -euo pipefail

packages=(cmake make g++ gcc-multilib g++-multilib mingw-w64 wine wine32:i386 binutils
          googletest libgtest-dev libbenchmark-dev libfec-dev clang libclang-rt-14-dev valgrind pkg-config libxxhash-dev
          "$@")

if ! dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386; then
    need_arch=1
else
    need_arch=0
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -eq 0 ] && [ "$need_arch" -eq 0 ]; then
    exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages (run as root to install them): ${missing[*]}" >&2
    exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
[ "$need_arch" -eq 1 ] && dpkg --add-architecture i386
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
