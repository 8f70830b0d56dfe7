#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Instructions per encode and per decode of the NEON set beside the scalar
# set on aarch64, counted under qemu-aarch64: with -singlestep every
# translated block is one guest instruction, and -d exec,nochain logs each
# block as it runs, so the log's lines count the instructions executed.
# Each row runs the fixed workload of tests/neon/kernel_workload.c twice,
# with 1 and 1 + R calls; the difference divided by R is one call (the
# program's start, set-up and exit cancel out). ZANDI_KERNELS=scalar caps
# the library at the scalar set; the workload checks that its contexts
# chose the set it is counted for.
#   bench/neon_instructions.sh [BUILD_DIR]   default build/aarch64 (the aarch64 preset)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/aarch64}
workload=$build/bin/zandi_kernel_workload
[ -x "$workload" ] || { echo "no $workload: cmake --preset aarch64 && cmake --build build/aarch64" >&2; exit 1; }
repeats=${ZANDI_COUNT_REPEATS:-10}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Instructions of one run: the workload's arguments; set in $set.
count() {
    local fifo=$dir/log.$BASHPID
    mkfifo "$fifo"
    grep -c '^Trace' <"$fifo" >"$fifo.count" &
    local reader=$!
    ZANDI_KERNELS=$set qemu-aarch64 -L /usr/aarch64-linux-gnu -singlestep -d exec,nochain -D "$fifo" \
        "$workload" "$set" "$@" || { echo "workload failed: $set $*" >&2; exit 1; }
    wait "$reader" || true
    cat "$fifo.count"
    rm -f "$fifo" "$fifo.count"
}

# Instructions per call: the row's arguments with the repeat count last.
per_call() {
    local one many
    one=$(count "$@" 1)
    many=$(count "$@" $((1 + repeats)))
    echo $(((many - one) / repeats))
}

rows=(
    "RS(255,223) clean|255 223 0 0"
    "RS(255,223) 8 errors|255 223 8 0"
    "RS(255,223) 16 errors|255 223 16 0"
    "RS(255,223) 32 erasures|255 223 0 32"
    "RS(255,223) 8 errors, 16 erasures|255 223 8 16"
    "RS(255,239) clean|255 239 0 0"
    "RS(255,239) 8 errors|255 239 8 0"
    "RS(255,127) 64 errors|255 127 64 0"
)
encodes=("RS(255,223)|255 223" "RS(255,239)|255 239" "RS(255,191)|255 191")

printf '| %-34s | %17s | %17s | %13s |\n' "decode (BM / Euclid)" "NEON set" "scalar set" "scalar / NEON"
printf '|%s|%s|%s|%s|\n' "------------------------------------" "-------------------" "-------------------" "---------------"
for row in "${rows[@]}"; do
    label=${row%%|*}
    read -r -a args <<<"${row#*|}"
    set=neon; nb=$(per_call bm "${args[@]}"); ne=$(per_call ee "${args[@]}")
    set=scalar; sb=$(per_call bm "${args[@]}"); se=$(per_call ee "${args[@]}")
    printf '| %-34s | %17s | %17s | %6s / %-4s |\n' "$label" "$nb / $ne" "$sb / $se" \
        "$(awk -v a="$sb" -v b="$nb" 'BEGIN{printf "%.1f", a/b}')" \
        "$(awk -v a="$se" -v b="$ne" 'BEGIN{printf "%.1f", a/b}')"
done
echo
printf '| %-34s | %17s | %17s | %13s |\n' "encode" "NEON set" "scalar set" "scalar / NEON"
printf '|%s|%s|%s|%s|\n' "------------------------------------" "-------------------" "-------------------" "---------------"
for row in "${encodes[@]}"; do
    label=${row%%|*}
    read -r -a args <<<"${row#*|}"
    set=neon; n=$(per_call encode "${args[@]}")
    set=scalar; s=$(per_call encode "${args[@]}")
    printf '| %-34s | %17s | %17s | %13s |\n' "$label" "$n" "$s" "$(awk -v a="$s" -v b="$n" 'BEGIN{printf "%.1f", a/b}')"
done
