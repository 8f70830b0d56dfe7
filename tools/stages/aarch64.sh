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
# The engine's large damage tables (64 MiB single groups, terabyte lengths
# forged, narrow windows over 24 MiB) take far longer than the timeout
# under the emulator; they run natively in every other stage, and what
# differs on this processor (the NEON kernels, the CRC paths, realignment)
# is still run here.
export GTEST_FILTER='-ZanrsDamage.OneLargeGroupRepairsWhatSixteenMiBGroupsLose:ZanrsDamage.AForgedLengthCostsOnlyWhatTheFileHolds:ZanrsDamage.DefaultsRepairTheDamageModel:ZanrsDamage.NarrowWindowsAndASmallStoreRepairAlike:ZanrsDamage.RandomDamageNeverGivesWrongDataReportedIntact:ZanrsDamage.RepairReservesAWindowNotTheGroup:ZanrsEngine.StreamedEncodeGivesTheWholeGroupBytes:ZanrsCli.AForgedLengthIsReportedNotWritten'
ctest --test-dir build/aarch64 --output-on-failure -j "$jobs" --timeout 900
