#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Linux aarch64: cross-built with Debian's aarch64 compilers, the whole test
# suite run under qemu-aarch64 (user mode). Run from the tree's root with
# ROOT and JOBS set, as tools/test-all.sh does.
set -euo pipefail
root=${ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
jobs=${JOBS:-$(nproc)}
cd "$root"
"$root/tools/install-deps.sh" gcc-aarch64-linux-gnu g++-aarch64-linux-gnu qemu-user
cmake --preset aarch64 >/dev/null
cmake --build build/aarch64 -j "$jobs"
ctest --test-dir build/aarch64 --output-on-failure -j "$jobs" --timeout 900
