#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# zanrs beside par2 in the same run, on the same file, at the same thread
# counts: protect (zanrs encode, par2 create) and check (zanrs verify, par2
# verify) with one thread and with every processor, in MB/s of data. par2
# gets 15% redundancy, about what the zanrs defaults add (15.4%). Installs
# par2 (Debian package) when it is missing and the script runs as root.
#   bench/zanrs_bench.sh [size-in-MiB]     (default 1024)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mib=${1:-1024}
build="$root/build/bench"
work="$build/zanrs-bench"

if ! command -v par2 >/dev/null; then
    if [ "$(id -u)" -ne 0 ]; then echo "par2 is missing (run as root to install it)" >&2; exit 1; fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends par2 >/dev/null
fi
cmake --preset bench >/dev/null
cmake --build "$build" -j "$(nproc)" --target zanrs >/dev/null
zanrs="$build/bin/zanrs"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
head -c "$((size_mib << 20))" /dev/urandom >data.bin
bytes=$(stat -c %s data.bin)
cores=$(nproc)

# seconds of one run of a command
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
rate() { echo "scale=1; $bytes / $1 / 1000000" | bc -l; }

printf '%s MiB of random data, %s processors\n\n' "$size_mib" "$cores"
printf '| threads | zanrs encode | par2 create | ratio | zanrs verify | par2 verify | ratio |\n'
printf '|---|---|---|---|---|---|---|\n'
for threads in 1 "$cores"; do
    rm -f data.zrs data*.par2
    ze=$(seconds "$zanrs" encode -j "$threads" --quiet data.bin data.zrs)
    zv=$(seconds "$zanrs" verify -j "$threads" --quiet data.zrs)
    pc=$(seconds par2 create -q -q -r15 -n1 -t"$threads" data.par2 data.bin)
    pv=$(seconds par2 verify -q -q -t"$threads" data.par2)
    printf '| %s | %s MB/s | %s MB/s | %.1f× | %s MB/s | %s MB/s | %.1f× |\n' "$threads" \
        "$(rate "$ze")" "$(rate "$pc")" "$(echo "$pc / $ze" | bc -l)" \
        "$(rate "$zv")" "$(rate "$pv")" "$(echo "$pv / $zv" | bc -l)"
done
printf '\nzanrs file: %s bytes; par2 files: %s bytes\n' "$(stat -c %s data.zrs)" "$(cat data*.par2 | wc -c)"
cd "$root"
rm -rf "$work"
