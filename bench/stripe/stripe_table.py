#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0 OR MIT
# The README table of the stripe benches from their raw output
# (lines "<op> <k>+<m> <bytes> <implementation> <MB/s>"): the run against
# ISA-L 2.30 (with libfec), the run against ISA-L 2.32, and the clang build's
# run against ISA-L 2.32. Ratios are taken within one run only.
import sys


def load(path):
    runs = {}
    try:
        with open(path) as f:
            for line in f:
                op, shape, size, impl, mbs = line.split()
                runs.setdefault((op, shape, int(size)), {})[impl] = float(mbs)
    except FileNotFoundError:
        pass
    return runs


def size_name(n):
    if n % (1 << 20) == 0:
        return f"{n >> 20} MiB"
    if n % 1024 == 0:
        return f"{n >> 10} KiB"
    return f"{n / (1 << 20):.1f} MiB"


def num(x):
    return "—" if x is None else f"{x:,.0f}"


def ratio(a, b):
    return "—" if a is None or b is None or b == 0 else f"{a / b:.2f}×"


r230, r232, clang, codec = (load(p) for p in (sys.argv[1:] + ["", "", "", ""])[:4])
cells = sorted(set(r230) | set(r232), key=lambda c: (c[0] != "encode", c[1], c[2]))
shapes = ["223+32", "239+16", "10+4", "8+3", "17+3", "64+16"]
standard = {4096, 65536, 1 << 20, 9 << 20}
keys = [(op, sh, n) for op in ("encode", "verify") for sh in shapes for n in sorted({c[2] for c in cells})
        if (op, sh, n) in r232 and n in standard]

print("| op | shape | shard | ISA-L 2.30 | ISA-L 2.32 | zandi AVX-512 | × 2.32 | × 2.30 "
      "| ISA-L 2.32 AVX2 | zandi AVX2 | × | zandi GFNI-256 | zandi SSSE3 | zandi scalar "
      "| AVX-512, clang | AVX2, clang |")
print("|---|---|---|" + "---:|" * 13)
for key in keys:
    op, sh, n = key
    a, b, c = r230.get(key, {}), r232.get(key, {}), clang.get(key, {})
    if op == "encode":
        z = b.get("zandi-avx512")
        print(f"| encode | {sh} | {size_name(n)} | {num(a.get('isal-2.30'))} | {num(b.get('isal-2.32'))} "
              f"| {num(z)} | {ratio(z, b.get('isal-2.32'))} | {ratio(a.get('zandi-avx512'), a.get('isal-2.30'))} "
              f"| {num(b.get('isal-2.32-avx2'))} | {num(b.get('zandi-avx2'))} "
              f"| {ratio(b.get('zandi-avx2'), b.get('isal-2.32-avx2'))} | {num(b.get('zandi-gfni'))} "
              f"| {num(b.get('zandi-ssse3'))} | {num(b.get('zandi-scalar'))} "
              f"| {num(c.get('zandi-avx512'))} | {num(c.get('zandi-avx2'))} |")
    else:
        for form, label in (("verify", "verify 255 (parity vs data)"), ("verify-full", "verify 255 ([A | I] · all)")):
            z = b.get(f"zandi-avx512-{form}")
            print(f"| {label} | {sh} | {size_name(n)} | {num(a.get('isal-2.30-encode'))} "
                  f"| {num(b.get('isal-2.32-encode'))} | {num(z)} | {ratio(z, b.get('isal-2.32-encode'))} "
                  f"| {ratio(a.get(f'zandi-avx512-{form}'), a.get('isal-2.30-encode'))} | | | | | | | | |")

fec = [(k, v) for k, v in sorted(r230.items()) if "libfec" in v]
if fec:
    print()
    print("| scalar set beside libfec's single-codeword encoder | shard | libfec | zandi scalar | × |")
    print("|---|---|---:|---:|---:|")
    for (op, sh, n), v in fec:
        print(f"| encode {sh} | {size_name(n)} | {num(v['libfec'])} | {num(v['zandi-scalar'])} "
              f"| {ratio(v['zandi-scalar'], v['libfec'])} |")

big = [(k, v) for k, v in sorted(r232.items()) if k[0] == "encode" and k[2] not in standard]
if big:
    print()
    print("| large stripes (AVX-512) | shard | ISA-L 2.32 | zandi | same shape at 64 KiB | slowdown "
          "| memory floor (read k, write m shards) |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for (op, sh, n), v in big:
        z = v.get("zandi-avx512")
        ref = r232.get(("encode", sh, 65536), {}).get("zandi-avx512")
        print(f"| encode {sh} | {size_name(n)} | {num(v.get('isal-2.32'))} | {num(z)} | {num(ref)} | {ratio(ref, z)} "
              f"| {num(v.get('memory-floor'))} |")

if codec:
    print()
    print("| through libzandistripe, 223 + 32 | shard | ISA-L 2.32 | zandistripe | × |")
    print("|---|---|---:|---:|---:|")
    names = {"codec-encode": ("encode", "isal-2.32", "zandistripe"),
             "codec-verify": ("verify 255 clean (ISA-L: its encode)", "isal-2.32-encode", "zandistripe-verify"),
             "codec-rebuild8": ("rebuild 8 lost data shards", "isal-2.32", "zandistripe"),
             "codec-rebuild32": ("rebuild 32 lost data shards", "isal-2.32", "zandistripe")}
    for (op, sh, n), v in sorted(codec.items(), key=lambda kv: (kv[0][2], kv[0][0])):
        if op in names:
            label, a, z = names[op]
            print(f"| {label} | {size_name(n)} | {num(v.get(a))} | {num(v.get(z))} | {ratio(v.get(z), v.get(a))} |")
        elif op == "codec-correct":
            c, vv = v.get("zandistripe-correct"), v.get("zandistripe-verify")
            print(f"| correct, 1% of columns with 16 errors (beside verify) | {size_name(n)} | {num(vv)} | {num(c)} "
                  f"| {ratio(c, vv)} |")
        elif op.startswith("plan"):
            print(f"| plan for {op[4:]} lost (µs; ISA-L: inversion and tables) | {size_name(n)} "
                  f"| {num(v.get('isal-2.32-us'))} | {num(v.get('zandistripe-us'))} | |")
