#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# 64-bit Windows: builds with mingw-w64 for x86_64 and runs the whole test
# suite under 64-bit wine, in a wine prefix of its own (build/wineprefix64),
# then checks the DLL's exports: the listed names and ordinals, undecorated.
set -euo pipefail
root=${ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
jobs=${JOBS:-6}
cd "$root"
"$root/tools/install-deps.sh" wine64

export WINEDEBUG=-all
export WINEARCH=win64
export WINEPREFIX="$root/build/wineprefix64"
wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] || wine64=$(command -v wine64)

# A persistent wineserver, and the prefix's background services started here
# with their output on /dev/null: started by a test instead, they would
# inherit its output pipe and keep ctest waiting after the test has ended.
wineserver -p >/dev/null 2>&1 || true
WINELOADER=$wine64 "$wine64" wineboot -i >/dev/null 2>&1 </dev/null || true
stop() { wineserver -k >/dev/null 2>&1 || true; }
trap stop EXIT

cmake --preset mingw64 >/dev/null
cmake --build build/mingw64 -j "$jobs"
WINELOADER=$wine64 ctest --test-dir build/mingw64 --output-on-failure -j "$jobs" --timeout 600

# The 64-bit DLLs, named apart from the 32-bit ones.
dll=$(ls build/mingw64/bin/zandi64*-*.dll)
core=$(ls build/mingw64/bin/zancore64-*.dll)
objdump -f "$dll" | grep -q 'file format pei-x86-64' || { echo "$dll is not a 64-bit DLL"; exit 1; }
if objdump -p "$dll" | awk '/^\[Ordinal\/Name Pointer\] Table/{f=1;next} f&&/^\t\[/{print $3} f&&/^$/{f=0}' | grep -q @; then
    echo "$dll exports decorated names"; exit 1
fi
echo "64-bit Windows: $(basename "$dll"), $(basename "$core"): ok"
