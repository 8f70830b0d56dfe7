#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Builds the bench preset's zandi_peers_bench, runs it on one core and prints
# a Markdown table of data throughput beside libfec and ISA-L.
#   bash bench/peers_table.sh [benchmark options, e.g. --benchmark_repetitions=3]
# PEERS_CORE picks the core (default 14). The raw results stay in
# build/bench/peers.json.
set -euo pipefail
cd "$(dirname "$0")/.."

bash bench/install-bench-deps.sh
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake --preset bench && cmake --build build/bench -j6 --target zandi_peers_bench; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "peers_table: build failed" >&2
    exit 1
fi

out=build/bench/peers.json
pin=()
command -v taskset >/dev/null && pin=(taskset -c "${PEERS_CORE:-14}")
"${pin[@]}" build/bench/bin/zandi_peers_bench --benchmark_format=json "$@" >"$out"

python3 - "$out" <<'PY'
import json, sys

runs = json.load(open(sys.argv[1]))
rate = {}   # name -> MB/s of data (10^6 bytes)
repeated = any(b.get("run_type") == "aggregate" for b in runs["benchmarks"])
for b in runs["benchmarks"]:
    if b.get("error_occurred"):
        sys.exit(f"peers_table: {b['name']} failed: {b.get('error_message', '')}")
    # With repetitions the median stands for the row, otherwise the one run.
    if repeated and b.get("aggregate_name") != "median":
        continue
    rate[b.get("run_name", b["name"])] = b["bytes_per_second"] / 1e6

def fmt(v):
    return f"{v:,.0f}" if v >= 100 else f"{v:,.1f}"

rows = [("encode", "encode"),
        ("recover 32 erasures", "recover_32_erasures"),
        ("verify clean", "verify_clean"),
        ("16 errors", "correct_16_errors"),
        ("encode, 10+4", "encode_10+4"),
        ("recover 4 erasures, 10+4", "recover_4_erasures_10+4")]
print("| operation | zandi MB/s | libfec MB/s | ISA-L MB/s | zandi ÷ best peer |")
print("|---|---:|---:|---:|---:|")
for label, op in rows:
    ours = {k.split("/")[1]: v for k, v in rate.items() if k.startswith(op + "/zandi")}
    if not ours:
        continue
    which = max(ours, key=ours.get)
    z = ours[which]
    zcell = fmt(z) + ("" if which == "zandi" else f" ({which.split('_')[1].upper()})")
    fec = rate.get(op + "/libfec")
    isal = rate.get(op + "/isal")
    if isal is not None:
        setup = rate.get(op + "/isal_with_setup")
        icell = fmt(isal) + (f" ({fmt(setup)} with setup)" if setup is not None else "")
    else:
        icell = "— (no verify)" if op == "verify_clean" else "— (erasures only)"
    peers = [v for v in (fec, isal) if v is not None]
    best = max(peers) if peers else None
    ratio = "—" if not best else (f"{z / best:.2f}×" if z >= best else f"{z / best:.2g}×")
    print(f"| {label} | {zcell} | {fmt(fec) if fec is not None else '—'} | {icell} | {ratio} |")
print()
print("zandi and libfec: RS(255,223) over 0x11D, first root alpha^1, 4096 codewords (892 KiB of")
print("data) per pass; zandi through its C interface, the faster of its two decoders named (BM, EE).")
print("ISA-L: k=223, p=32 Cauchy erasure code on 4 KiB fragments: another code of the same")
print("redundancy; it only rebuilds known losses. \"with setup\": the decoding matrix inverted")
print("in every pass. 10+4: RS(14,10) shortened (zandi's C++ layer, libfec pad 241) and ISA-L")
print("k=10, p=4 on 4 KiB fragments, 40 KiB of data per pass. One core; MB = 10^6 bytes of data.")
PY
