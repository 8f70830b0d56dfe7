#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Linux aarch64: cross-built with clang over Debian's aarch64 libraries, the
# whole test suite run under qemu-aarch64 (user mode). Run from the tree's
# root with ROOT and JOBS set, as tools/test-all.sh does.
set -euo pipefail
root=${ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
jobs=${JOBS:-$(nproc)}
cd "$root"
# clang cross-compiles over the cross C runtime and C++ library (see
# cmake/toolchain-aarch64.cmake for why not the cross gcc).
"$root/tools/install-deps.sh" binutils-aarch64-linux-gnu libc6-dev-arm64-cross libstdc++-12-dev-arm64-cross \
    libgcc-12-dev-arm64-cross qemu-user
cmake --preset aarch64 >/dev/null
cmake --build build/aarch64 -j "$jobs"
ctest --test-dir build/aarch64 --output-on-failure -j "$jobs" --timeout 900
