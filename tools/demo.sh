#!/usr/bin/env bash
# A short demonstration of zanrs: builds the project in build/demo, protects
# a file, damages the protected copy, repairs it and compares, then shows
# what happens beyond the code's reach and with a damaged header. Ends with
# the C and C++ interface examples. Exits non-zero if anything turns out
# otherwise.
#   tools/demo.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/demo"
work="$build/demo-files"

step() { printf '\n== %s\n' "$*"; }
fail() { echo "demo: $*" >&2; exit 1; }
# Overwrites `count` bytes at `offset` of `file` with the byte 0xAA.
damage() {
    local file=$1 offset=$2 count=$3
    head -c "$count" /dev/zero | tr '\0' '\252' |
        dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}

"$root/tools/install-deps.sh"

step "building zanrs and the example in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZANDI_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target zanrs zandi_cpp_example zandi_c_example >/dev/null
zanrs="$build/bin/zanrs"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

step "a file of about 1 MB"
for i in $(seq 1 16000); do echo "line $i of the original: the quick brown fox jumps over the lazy dog"; done >original.txt
ls -l original.txt

step "zanrs encode original.txt protected.zrs   (RS(255,223) over 0x11D, interleave 16: the defaults)"
"$zanrs" encode original.txt protected.zrs
ls -l protected.zrs

step "damage: bursts of 250, 200 and 100 bytes and 400 single bytes, spread over the file"
damage protected.zrs 5000 250
damage protected.zrs 400000 200
damage protected.zrs 900000 100
size=$(wc -c <protected.zrs)
for i in $(seq 1 400); do damage protected.zrs $(((i * 2654435761) % (size - 32) + 32)) 1; done
echo "950 bytes of protected.zrs overwritten"

step "zanrs verify protected.zrs   (reports, changes nothing)"
"$zanrs" verify protected.zrs

step "zanrs decode protected.zrs repaired.txt"
"$zanrs" decode protected.zrs repaired.txt
cmp original.txt repaired.txt || fail "repaired.txt differs from original.txt"
echo "repaired.txt is identical to original.txt"

step "beyond the code's reach: a burst of 2000 bytes"
damage protected.zrs 600000 2000
status=0
"$zanrs" decode protected.zrs repaired.txt || status=$?
echo "exit status $status (1: uncorrectable data found; the rest of the file is repaired)"
[ "$status" -eq 1 ] || fail "expected exit status 1"

step "a damaged header is reported, never trusted"
damage protected.zrs 14 1
status=0
"$zanrs" decode protected.zrs repaired.txt || status=$?
echo "exit status $status (2: usage or I/O error)"
[ "$status" -eq 2 ] || fail "expected exit status 2"

step "the C interface (examples/c_example.c)"
"$build/bin/zandi_c_example"

step "the C++ interface (examples/cpp_example.cpp)"
"$build/bin/zandi_cpp_example"
