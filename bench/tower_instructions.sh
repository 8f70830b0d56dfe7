#!/bin/sh
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Instructions per decode of every row of zandi_tower_bench, counted by
# callgrind (repeatable where timings are not). Each row's decodes run
# between client requests; the per-row dumps give the totals.
#   bench/tower_instructions.sh path/to/zandi_tower_bench
set -eu
bench=${1:?usage: tower_instructions.sh path/to/zandi_tower_bench}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$dir/out.%p" \
    "$bench" --instructions >/dev/null 2>"$dir/log" || { cat "$dir/log"; exit 1; }
printf '%-48s %14s\n' "row" "instr/decode"
for f in "$dir"/out.*; do
    label=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
    [ -n "$label" ] || continue
    total=$(sed -n "s/^totals: //p" "$f")
    decodes=${label##*decodes=}
    printf '%-48s %14d\n' "${label% decodes=*}" $((total / decodes))
done | sort
