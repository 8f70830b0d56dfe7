#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# A short demonstration of zanrs: builds the tool in build/demo, protects a
# file, then shows a lost 4 KiB page and a destroyed header repaired byte for
# byte, bytes inserted into the protected file realigned, a stale header
# copy of an older version outvoted, damage beyond the
# code's reach reported with the byte ranges lost (exit 1), and a file that
# is not protected refused (exit 3). Ends with the C and C++ interface
# examples and a standard code (CCSDS) by name. Installs only what it needs (cmake, make, g++) when they are
# missing and it runs as root. Exits non-zero if anything turns out
# otherwise.
#   tools/demo.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/demo"
work="$build/demo-files"

step() { printf '\n== %s\n' "$*"; }
fail() { echo "demo: $*" >&2; exit 1; }
# Overwrites `count` bytes at `offset` of `file` with the byte `value`
# (octal, default 0).
overwrite() {
    local file=$1 offset=$2 count=$3 value=${4:-0}
    head -c "$count" /dev/zero | tr '\0' "\\$value" |
        dd of="$file" bs=1M seek="$offset" oflag=seek_bytes conv=notrunc status=none
}
# Runs zanrs and checks its exit status.
expect() {
    local want=$1 status=0
    shift
    "$zanrs" "$@" || status=$?
    echo "(exit status $status)"
    [ "$status" -eq "$want" ] || fail "expected exit status $want from zanrs $*"
}

packages=(cmake make g++)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    [ "$(id -u)" -eq 0 ] || fail "missing packages (run as root to install them): ${missing[*]}"
    echo "installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi

step "building zanrs and the examples in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZANDI_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target zanrs zandi_cpp_example zandi_c_example zandi_ccsds_example >/dev/null
zanrs="$build/bin/zanrs"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

step "a file of about 4 MB"
for i in $(seq 1 60000); do echo "line $i of the original: the quick brown fox jumps over the lazy dog"; done >original.txt
ls -l original.txt

step "zanrs encode original.txt protected.zrs   (the defaults: RS(255,223), a check per 512 bytes)"
expect 0 encode original.txt protected.zrs
cp protected.zrs pristine.zrs

step "damage: a lost 4 KiB page in the middle, and the header at the front destroyed"
overwrite protected.zrs 2000000 4096
overwrite protected.zrs 0 512 377
echo "bytes 2000000-2004095 zeroed, bytes 0-511 overwritten with 0xFF"

step "zanrs verify protected.zrs   (reports, changes nothing)"
expect 0 verify protected.zrs

step "zanrs decode protected.zrs repaired.txt"
expect 0 decode protected.zrs repaired.txt
cmp original.txt repaired.txt || fail "repaired.txt differs from original.txt"
echo "repaired.txt is identical to original.txt"

step "3 bytes inserted into the protected file: found and realigned"
cp pristine.zrs shifted.zrs
{ head -c 3000000 pristine.zrs; printf 'xyz'; tail -c +3000001 pristine.zrs; } >shifted.zrs
expect 0 decode shifted.zrs repaired.txt
cmp original.txt repaired.txt || fail "repaired.txt differs from original.txt"
echo "repaired.txt is identical to original.txt"

step "a stale sector: sector 0 of an older, shorter protection of the file written over it"
head -c 1000000 original.txt >older.txt
"$zanrs" encode --quiet older.txt older.zrs
cp pristine.zrs stale.zrs
dd if=older.zrs of=stale.zrs bs=512 count=1 conv=notrunc status=none
expect 0 decode stale.zrs repaired.txt
cmp original.txt repaired.txt || fail "repaired.txt differs from original.txt"
echo "the older copy was outvoted by the others and never used; repaired.txt is identical to original.txt"

step "beyond the code's reach: 1 MiB zeroed in a 4 MB file"
cp pristine.zrs lost.zrs
overwrite lost.zrs 1500000 1048576
expect 1 decode lost.zrs partial.txt
echo "partial.txt holds the data, with the bytes named above as read"

step "a file that is not protected"
expect 3 verify original.txt

step "the C interface (examples/c_example.c)"
"$build/bin/zandi_c_example"

step "the C++ interface (examples/cpp_example.cpp)"
"$build/bin/zandi_cpp_example"

step "a standard code by name: CCSDS RS(255,223), dual basis, interleaved (examples/ccsds_example.cpp)"
"$build/bin/zandi_ccsds_example"
