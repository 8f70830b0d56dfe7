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
#   bench/neon_instructions.sh [--stages] [BUILD_DIR]   default build/aarch64 (the aarch64 preset)
# With --stages, the RS(255,223) decode with 16 errors (Berlekamp–Massey)
# is split by function instead: the logged addresses are attributed to the
# workload's symbols (it links the library statically), per call.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stages=no
if [ "${1:-}" = "--stages" ]; then stages=yes; shift; fi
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

# Instructions per call of every function of the workload, for the
# workload's arguments (set in $set): two logged runs as above, the
# addresses of the second minus those of the first, by symbol.
by_function() {
    local args=("$@")
    for r in 1 $((1 + repeats)); do
        ZANDI_KERNELS=$set qemu-aarch64 -L /usr/aarch64-linux-gnu -singlestep -d exec,nochain,page \
            -D "$dir/log.$r" "$workload" "$set" "${args[@]}" "$r" || { echo "workload failed" >&2; exit 1; }
    done
    aarch64-linux-gnu-nm -C --defined-only -n "$workload" >"$dir/symbols"
    python3 - "$dir/symbols" "$dir/log.1" "$dir/log.$((1 + repeats))" "$repeats" <<'PY'
import bisect, collections, re, sys
symbols = []
for line in open(sys.argv[1]):
    parts = line.rstrip("\n").split(" ", 2)
    if len(parts) == 3 and parts[1] in "tTwW":
        name = parts[2].replace("(anonymous namespace)::", "")
        symbols.append((int(parts[0], 16), re.sub(r"\(.*", "", name)))
starts = [a for a, _ in symbols]
trace = re.compile(r"^Trace \d+: 0x[0-9a-f]+ \[[0-9a-f]+/([0-9a-f]+)/")
mapping = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) [0-9a-f]+ r-x")
def counts(log):
    c, base, end = collections.Counter(), None, None
    for line in open(log):
        if base is None:
            m = mapping.match(line)  # the first executable mapping is the workload's
            if m:
                base, end = int(m.group(1), 16), int(m.group(2), 16)
            continue
        m = trace.match(line)
        if not m:
            continue
        pc = int(m.group(1), 16)
        if base <= pc < end:
            i = bisect.bisect_right(starts, pc - base) - 1
            c[symbols[i][1] if i >= 0 else "?"] += 1
        else:
            c["(the core library, the C runtime)"] += 1
    return c
one, many, r = counts(sys.argv[2]), counts(sys.argv[3]), int(sys.argv[4])
per = {k: (many[k] - one.get(k, 0)) / r for k in many}
total = sum(per.values())
for name, v in sorted(per.items(), key=lambda x: -x[1]):
    if v >= 0.01 * total:
        print(f"| {name:<60} | {v:8.0f} |")
print(f"| {'all':<60} | {total:8.0f} |")
PY
}

if [ "$stages" = yes ]; then
    for set in neon scalar; do
        echo "RS(255,223), 16 errors, Berlekamp–Massey, $set set (functions of at least 1%):"
        by_function bm 255 223 16 0
        echo
    done
    exit 0
fi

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
