# SPDX-License-Identifier: Apache-2.0 OR MIT
"""Random arguments straight to the extension's codec: word lengths, chunk
sizes, bytes outside the field, erasure lists with repeats and positions
outside their words. Every call either refuses before it writes, or leaves
each word as it was or as a codeword. (The stage runs this under
AddressSanitizer and UndefinedBehaviorSanitizer too.)"""
import pytest

import zandi
from zandi import codes

CODECS = [
    (lambda: zandi.Code(zandi.Field(0x11D), 255, 223)._codec, 256),
    (lambda: zandi.Code(zandi.Field(0x13), 15, 9)._codec, 16),
    (lambda: codes.StandardCodec(codes.ccsds())._codec, 256),           # through symbol tables
    (lambda: codes.StandardCodec(codes.CodeSpec(0x25, 31, 27, 3, 3))._codec, 32),
]


@pytest.mark.parametrize("make,order", CODECS)
def test_random_calls_refuse_or_leave_words_or_codewords(rng, make, order):
    codec = make()
    n, nsym = codec.length, codec.nsym
    for _ in range(300):
        chunk = rng.randrange(-2, n + 3)
        size = rng.randrange(0, 3 * n)
        limit = order if rng.random() < 0.9 else 256
        data = bytearray(rng.randrange(limit) for _ in range(size))
        erasures = None
        if rng.random() < 0.5:
            erasures = [[rng.randrange(-1, n + 1) for _ in range(rng.randrange(nsym + 3))]
                        for _ in range(rng.randrange(4))]
        flags = [rng.random() < 0.5 for _ in range(4)]
        before = bytes(data)
        try:
            results = codec.decode(data, chunk, erasures, *flags)
        except (ValueError, IndexError, TypeError):
            assert bytes(data) == before
        else:
            for w, result in enumerate(results):
                piece = slice(w * chunk, (w + 1) * chunk)
                if result is None:
                    assert data[piece] == before[piece]
                else:
                    assert codec.check(bytes(data[piece]), chunk) == [True]
                    assert all(0 <= p < len(data[piece]) for p in result)
        out = bytearray(rng.randrange(3 * n))
        try:
            codec.encode(data, out, rng.randrange(-1, n))
        except (ValueError, TypeError):
            assert not any(out)
