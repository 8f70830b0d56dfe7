#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Builds the stripe kernel benches (with gcc and with clang) beside
# Debian's ISA-L 2.30 and libfec and ISA-L 2.32 built from the anchors,
# runs them pinned to one core and prints the Markdown table of the README.
#
#   bash bench/stripe/stripe_bench.sh [--quick]     (from the project root)
#
# CPU picks the core (default 2); OUT the folder for builds and raw output
# (default build/stripe-bench). --quick skips 1 MiB and 9 MiB shards, the
# 1 GiB runs and the clang build.
#
# Shard layout, the same for every implementation in every program: all the
# shards of one measurement (data, and every implementation's own parity
# or rebuild outputs) are carved out of one allocation, each on a 64-byte
# boundary, at a stride of an odd number of 64-byte lines (the shard length
# rounded up to 64, plus 64 when that is an even number of lines), so that
# column c of every shard lands in its own cache set. Strides of a multiple
# of 8 KiB, which separate allocations of large shards can get from the
# allocator, make the shards collide in the second-level cache's sets.
# The programs' --paged puts every shard at a page start instead (an odd
# number of pages apart), --alone gives every shard an allocation of its
# own: see bench/stripe/bench_rounds.hpp for what each layout costs whom.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cpu=${CPU:-2}
out=${OUT:-$root/build/stripe-bench}
quick=${1:-}
mkdir -p "$out"

if ! ldconfig -p | grep -q libisal.so || [ ! -e /usr/include/isa-l/erasure_code.h ]; then
    apt-get install -y libisal-dev libfec-dev >/dev/null
fi
isal=$(bash "$root/../shared/anchors/build.sh" 2>/dev/null | sed -n 's/^ISAL=//p' || true)
if [ -z "$isal" ] && [ -d /work/shared/anchors ]; then
    isal=$(bash /work/shared/anchors/build.sh | sed -n 's/^ISAL=//p')
fi
[ -n "$isal" ] || { echo "ISA-L 2.32 did not build" >&2; exit 1; }

# The project itself (release, no tests or tools), for the codec's bench.
cmake -S "$root" -B "$out/project" -DCMAKE_BUILD_TYPE=Release -DZANDI_BUILD_TESTS=OFF \
    -DZANDI_BUILD_TOOLS=OFF >/dev/null
cmake --build "$out/project" -j 4 --target zandistripe >/dev/null

compilers="gcc"
[ "$quick" = "--quick" ] || compilers="gcc clang"
for cc in $compilers; do
    if [ "$cc" = gcc ]; then cxx=g++; c=gcc; else cxx=clang++; c=clang; fi
    CC=$c CXX=$cxx cmake -S "$root/bench/stripe" -B "$out/$cc" -DCMAKE_BUILD_TYPE=Release \
        -DZANDI_BENCH_ISAL232="$isal" -DZANDI_BENCH_PROJECT_BUILD="$out/project" >/dev/null
    cmake --build "$out/$cc" -j 4 >/dev/null
done

args=()
[ "$quick" = "--quick" ] && args+=(--quick)
taskset -c "$cpu" "$out/gcc/stripe_bench_isal230" "${args[@]}" >"$out/gcc-230.txt"
if [ "$quick" = "--quick" ]; then
    taskset -c "$cpu" "$out/gcc/stripe_bench_isal232" "${args[@]}" >"$out/gcc-232.txt"
    : >"$out/clang-232.txt"
else
    taskset -c "$cpu" "$out/gcc/stripe_bench_isal232" --large >"$out/gcc-232.txt"
    taskset -c "$cpu" "$out/clang/stripe_bench_isal232" --set avx2 --set avx512 --set scalar >"$out/clang-232.txt"
fi
taskset -c "$cpu" "$out/gcc/stripe_codec_bench_isal232" >"$out/codec-232.txt"
# The cells the layout moves most, again with the shards at page starts
# (--paged), printed raw after the table.
: >"$out/gcc-232-paged.txt"
if [ "$quick" != "--quick" ]; then
    for shape in 223+32:4096 10+4:1048576 8+3:1048576 17+3:1048576; do
        taskset -c "$cpu" "$out/gcc/stripe_bench_isal232" --paged --shape "${shape%%:*}" --size "${shape##*:}" \
            --set avx2 --set avx512 | grep '^encode' >>"$out/gcc-232-paged.txt"
    done
    taskset -c "$cpu" "$out/gcc/stripe_bench_isal232" --paged --large-only >>"$out/gcc-232-paged.txt"
fi
# Shards far past the caches once more, each shard allocated alone.
: >"$out/gcc-232-alone.txt"
[ "$quick" = "--quick" ] || taskset -c "$cpu" "$out/gcc/stripe_bench_isal232" --alone --large-only >"$out/gcc-232-alone.txt"
# The ceiling of the AVX2 kernel's inner step on this core, for the table's notes.
[ -x "$out/gcc/stripe_shuffle_floor" ] && taskset -c "$cpu" "$out/gcc/stripe_shuffle_floor" >"$out/shuffle-floor.txt"
python3 "$root/bench/stripe/stripe_table.py" "$out/gcc-230.txt" "$out/gcc-232.txt" "$out/clang-232.txt" \
    "$out/codec-232.txt"
if [ -s "$out/gcc-232-paged.txt" ]; then
    printf '\nShards at page starts (--paged), same build, MB/s:\n\n```\n'
    cat "$out/gcc-232-paged.txt"
    printf '```\n'
fi
if [ -s "$out/gcc-232-alone.txt" ]; then
    printf '\nShards far past the caches, each allocated alone (--alone), MB/s:\n\n```\n'
    cat "$out/gcc-232-alone.txt"
    printf '```\n'
fi
if [ -s "$out/shuffle-floor.txt" ]; then
    printf '\n'
    cat "$out/shuffle-floor.txt"
fi
