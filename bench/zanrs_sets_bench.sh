#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# zanrs set mode (recovery files beside the originals) beside
# par2cmdline-turbo (built from ../shared/anchors/) in the same run, on the
# same tree of random files with the same redundancy (10%, the zanrs
# default; par2 -r10): protect / create, verify, repair with 10 lost 4 KiB
# pages per GiB (the damaged files keep their size and time), on one core
# (the process pinned with taskset, -j 1 / -t1) and on all cores.
# Every figure is MB/s of original data per second of wall time (GNU time's
# elapsed seconds), the median of RUNS runs; the load of the machine before
# and after is printed.
#   bench/zanrs_sets_bench.sh [size-in-MiB] [files]   (default 512 MiB in 32 files)
#   RUNS=3 (runs per figure)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mib=${1:-512}
files=${2:-32}
runs=${RUNS:-3}
build="$root/build/bench"
work="$build/zanrs-sets-bench"

anchors=${ANCHORS:-$root/../shared/anchors}
[ -f "$anchors/build.sh" ] || anchors=/work/shared/anchors
turbo=$(bash "$anchors/build.sh" | sed -n 's/^PAR2T=//p')
if [ -z "$turbo" ] || [ ! -x "$turbo" ]; then echo "par2cmdline-turbo did not build" >&2; exit 1; fi
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is missing: apt-get install time" >&2; exit 1; }
cmake --preset bench >/dev/null
cmake --build "$build" -j 4 --target zanrs >/dev/null
zanrs="$build/bin/zanrs"
rm -rf "$work"
mkdir -p "$work/clean"
cd "$work"

# The tree: nested folders, files of equal size; a copy of it stays clean.
per=$(((size_mib << 20) / files))
for ((i = 0; i < files; i++)); do
    d="clean/d$((i % 4))/e$((i % 3))"
    mkdir -p "$d"
    head -c "$per" /dev/urandom >"$d/f$i.bin"
done
bytes=$((per * files))
cores=$(nproc)
pin=$((cores - 1))
mapfile -t names < <(cd clean && find . -type f -name '*.bin' | sort)
# 10 lost pages per GiB (at least one), each in another file where it can.
pages=$(((size_mib * 10 + 1023) / 1024))

fresh_tree() { rm -rf tree; cp -a clean tree; }
# Zeroes the lost pages in place and gives each file back its time.
lose_pages() {
    local i f
    for ((i = 0; i < pages; i++)); do
        f=${names[$((i * ${#names[@]} / pages))]}
        dd if=/dev/zero of="tree/$f" bs=4096 count=1 seek=$(((per / 4096) * (i + 1) / (pages + 1) + 3)) \
            conv=notrunc status=none
        touch -r "clean/$f" "tree/$f"
    done
}
damaged_tree() {
    local f
    for f in "${names[@]}"; do
        if ! cmp -s "clean/$f" "tree/$f" || [ "clean/$f" -nt "tree/$f" ] || [ "tree/$f" -nt "clean/$f" ]; then
            cp -a "clean/$f" "tree/$f"
        fi
    done
    rm -f tree/*/*/*.bin.1
    lose_pages
}

# Elapsed seconds of one run: `setup` (not timed), then the command.
seconds() {
    local setup=$1
    shift
    eval "$setup"
    sync
    /usr/bin/time -f %e -o time.txt "$@" >/dev/null 2>&1 || true
    tail -n 1 time.txt
}
median() {
    local setup=$1 i
    shift
    for ((i = 0; i < runs; i++)); do seconds "$setup" "$@"; done | sort -g | sed -n "$(((runs + 1) / 2))p"
}
rate() { echo "scale=0; $bytes / $1 / 1000000" | bc -l; }
ratio() { echo "scale=2; $2 / $1" | bc -l; }
row() { printf '| %s | %s | %s | %s× |\n' "$1" "$(rate "$2")" "$(rate "$3")" "$(ratio "$2" "$3")"; }

printf '%s MiB of random data in %s files, %s processors; load before: %s\n\n' "$size_mib" "$files" "$cores" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '| operation | zanrs MB/s | turbo MB/s | zanrs / turbo |\n'
printf '|---|---:|---:|---:|\n'
for mode in one all; do
    if [ "$mode" = one ]; then
        run=(taskset -c "$pin"); j=1; label="one core"
    else
        run=(); j=$cores; label="$cores cores"
    fi
    fresh_tree
    zp=$(median 'rm -f set.zrs' "${run[@]}" "$zanrs" protect -j "$j" --quiet tree -o set.zrs)
    tp=$(median 'rm -f set.par2 set.vol*.par2' "${run[@]}" "$turbo" create -q -q -r10 -n1 -t"$j" -R set.par2 tree)
    row "protect / create, $label" "$zp" "$tp"
    zv=$(median ':' "${run[@]}" "$zanrs" verify -j "$j" --quiet set.zrs)
    tv=$(median ':' "${run[@]}" "$turbo" verify -q -q -t"$j" set.par2)
    row "verify, $label" "$zv" "$tv"
    zr=$(median damaged_tree "${run[@]}" "$zanrs" repair -j "$j" --quiet set.zrs)
    for f in "${names[@]}"; do cmp -s "clean/$f" "tree/$f" || echo "zanrs repair left $f damaged" >&2; done
    tr=$(median damaged_tree "${run[@]}" "$turbo" repair -q -q -t"$j" set.par2)
    for f in "${names[@]}"; do cmp -s "clean/$f" "tree/$f" || echo "turbo repair left $f damaged" >&2; done
    row "repair $pages lost pages, $label" "$zr" "$tr"
done
printf '\nload after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
