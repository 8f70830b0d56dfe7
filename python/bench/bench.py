#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0 OR MIT
"""Speed of the Python package: calls per second for one codeword a call,
MB/s of data for 4,096 codewords in one call, and the reedsolo drop-in on
the same bytes. RS(255,223) over 0x11D with first root alpha^1, as the C
table of bench/peers_table.sh measures it; and the stripe codec's encode
and verify of a 223 + 32 stripe of 64 KiB shards. Each figure is the median
of five runs on one core.

    python3 python/bench/bench.py [--markdown]

REEDSOLO_SOURCE, when set to a copy of reedsolo's reedsolo.py, adds the
pure-Python reedsolo on a smaller input.
"""
import argparse
import importlib.util
import os
import random
import statistics
import sys
import time

import numpy

import zandi
from zandi import stripe
from zandi.reedsolo import RSCodec

WORDS = 4096
N, K = 255, 223


def median_seconds(call, repeat=5, inner=1):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        for _ in range(inner):
            call()
        times.append((time.perf_counter() - start) / inner)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--markdown", action="store_true", help="print a Markdown table")
    args = parser.parse_args()

    rng = random.Random(1)
    code = zandi.Code(zandi.Field(0x11D), N, K, first_root_exponent=1)
    encoder, decoder = zandi.Encoder(code), zandi.Decoder(code)
    euclid = zandi.Decoder(code, algorithm="euclid")
    messages = numpy.frombuffer(rng.randbytes(WORDS * K), dtype=numpy.uint8).reshape(WORDS, K)
    clean = encoder.encode(messages)
    data_bytes = messages.nbytes  # message bytes: the figures count data, as the C table does

    rows = []

    def per_call(name, call):
        seconds = median_seconds(call, inner=2000)
        rows.append((name, f"{1 / seconds:,.0f} calls/s", f"{K / seconds / 1e6:,.1f}"))

    def bulk(name, prepare, call, size=data_bytes):
        times = []
        for _ in range(5):
            argument = prepare()
            start = time.perf_counter()
            call(argument)
            times.append(time.perf_counter() - start)
        rows.append((name, "1 call", f"{size / statistics.median(times) / 1e6:,.1f}"))

    one_message = messages[0].tobytes()
    one_word = bytearray(clean[0].tobytes())
    per_call("Encoder.encode, one codeword", lambda: encoder.encode(one_message))
    per_call("Decoder.decode_into, one clean word", lambda: decoder.decode_into(one_word))
    damaged_one = bytearray(one_word)
    damaged_one[5] ^= 1

    def fix_one():
        word = bytearray(damaged_one)
        decoder.decode_into(word)
    per_call("Decoder.decode_into, one word with 1 error (and a copy)", fix_one)

    out = numpy.empty((WORDS, N), dtype=numpy.uint8)
    bulk("Encoder.encode_into, 4,096 codewords", lambda: None, lambda _: encoder.encode_into(messages, out))
    bulk("Decoder.decode_words, clean", lambda: clean.copy(), decoder.decode_words)

    def with_errors():
        words = clean.copy()
        for row in range(WORDS):
            positions = rng.sample(range(N), 16)
            words[row, positions] ^= numpy.frombuffer(rng.randbytes(16), dtype=numpy.uint8) | 1
        return words
    bulk("Decoder.decode_words, 16 errors a word", with_errors, decoder.decode_words)
    erased = [list(range(100, 132))] * WORDS

    def with_erasures():
        words = clean.copy()
        words[:, 100:132] = 0
        return words
    bulk("Decoder (Euclid) decode_words, 32 erasures a word", with_erasures,
         lambda w: euclid.decode_words(w, erased))

    def per_message(name, call, size, inner=2000):
        seconds = median_seconds(call, inner=inner)
        rows.append((name, f"{1 / seconds:,.0f} calls/s", f"{size / seconds / 1e6:,.2f}"))

    small = RSCodec(10)
    hello = small.encode(b"hello world")
    per_message("reedsolo drop-in: RSCodec(10).encode(b'hello world')", lambda: small.encode(b"hello world"), 11)
    noisy_hello = bytearray(hello)
    for p in (2, 9, 15):
        noisy_hello[p] = ord("X")
    assert small.decode(noisy_hello)[0] == b"hello world"
    per_message("reedsolo drop-in: RSCodec(10).decode, 3 errors", lambda: small.decode(noisy_hello), 11)

    rsc = RSCodec(32, fcr=1)
    payload = messages.tobytes()
    encoded = rsc.encode(payload)
    assert encoded == clean.tobytes()
    bulk("reedsolo drop-in: RSCodec(32).encode", lambda: None, lambda _: rsc.encode(payload))
    bulk("reedsolo drop-in: RSCodec(32).decode, clean", lambda: None, lambda _: rsc.decode(encoded))
    noisy = with_errors().tobytes()
    bulk("reedsolo drop-in: RSCodec(32).decode, 16 errors a word", lambda: None, lambda _: rsc.decode(noisy))
    bulk("reedsolo drop-in: RSCodec(32).check", lambda: None, lambda _: rsc.check(encoded))

    if stripe.available:
        # One stripe of 255 shards of 64 KiB, as rows of one array (at a
        # stride of exactly 64 KiB, as a caller would lay them out).
        codec = stripe.StripeCodec(N, K, first_root_exponent=1)
        shard = 64 * 1024
        shards = numpy.empty((N, shard), dtype=numpy.uint8)
        shards[:K] = numpy.frombuffer(rng.randbytes(K * shard), dtype=numpy.uint8).reshape(K, shard)
        codec.encode_into(shards[:K], shards[K:])
        assert codec.verify(shards).clean
        stripe_data = K * shard

        def per_stripe(name, call):
            seconds = median_seconds(call, inner=20)
            rows.append((name, "1 call", f"{stripe_data / seconds / 1e6:,.1f}"))
        per_stripe("StripeCodec.encode_into, 223 + 32, 64 KiB shards",
                   lambda: codec.encode_into(shards[:K], shards[K:]))
        per_stripe("StripeCodec.verify, 255 clean 64 KiB shards", lambda: codec.verify(shards))
        # The same bytes as a list of shards allocated one by one, as the
        # stripe library's C bench lays them out.
        separate = [numpy.empty(shard + 64, dtype=numpy.uint8)[16:16 + shard] for _ in range(N)]
        for row, copy in zip(shards, separate):
            copy[:] = row
        per_stripe("StripeCodec.encode_into, the same, a list of shards",
                   lambda: codec.encode_into(separate[:K], separate[K:]))
        per_stripe("StripeCodec.verify, the same, a list of shards", lambda: codec.verify(separate))

    source = os.environ.get("REEDSOLO_SOURCE")
    if source and os.path.isfile(source):
        origin = importlib.util.spec_from_file_location("reedsolo_oracle", source)
        pure = importlib.util.module_from_spec(origin)
        origin.loader.exec_module(pure)
        pure_small = pure.RSCodec(10)
        per_message("pure-Python reedsolo: RSCodec(10).encode(b'hello world')",
                    lambda: pure_small.encode(bytearray(b"hello world")), 11, inner=200)
        per_message("pure-Python reedsolo: RSCodec(10).decode, 3 errors",
                    lambda: pure_small.decode(noisy_hello), 11, inner=200)
        theirs = pure.RSCodec(32, fcr=1)
        small = payload[:32 * K]
        small_encoded = theirs.encode(bytearray(small))
        assert small_encoded == encoded[:32 * N]
        bulk("pure-Python reedsolo: encode (32 codewords)", lambda: None,
             lambda _: theirs.encode(bytearray(small)), len(small))
        bulk("pure-Python reedsolo: decode, clean (32 codewords)", lambda: None,
             lambda _: theirs.decode(small_encoded), len(small))

    if args.markdown:
        print("| operation | calls | MB/s of data |")
        print("|---|---:|---:|")
        for name, calls, rate in rows:
            print(f"| {name} | {calls} | {rate} |")
    else:
        width = max(len(r[0]) for r in rows)
        for name, calls, rate in rows:
            print(f"{name:<{width}}  {calls:>18}  {rate:>9} MB/s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
