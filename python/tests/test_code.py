# SPDX-License-Identifier: Apache-2.0 OR MIT
"""Field, Code, Encoder and Decoder against libfec through the same inputs,
the decoding rule beyond the capacity, the buffers the layer takes and the
errors it gives."""
import re
import threading
import time

import numpy
import pytest

import zandi
from conftest import damage

# (polynomial, n, k, first root exponent); x is primitive for each, as libfec needs.
CODES = [
    (0x11D, 255, 223, 1), (0x11D, 204, 188, 0), (0x187, 255, 239, 120), (0x11D, 255, 254, 0),
    (0x89, 127, 111, 1), (0x25, 31, 20, 3), (0x13, 15, 11, 0), (0x13, 10, 3, 14), (0xB, 7, 3, 1), (0x7, 3, 1, 2),
    (0xB, 5, 2, 6),
]


def make(poly, n, k, b):
    return zandi.Code(zandi.Field(poly), n, k, first_root_exponent=b)


@pytest.mark.parametrize("algorithm", ["berlekamp-massey", "euclid"])
@pytest.mark.parametrize("poly,n,k,b", CODES)
def test_matches_libfec(libfec, rng, poly, n, k, b, algorithm):
    code = make(poly, n, k, b)
    m, nsym = code.field.degree, n - k
    fec = libfec.code(m, poly, b, 1, nsym, (1 << m) - 1 - n)
    encoder, decoder = zandi.Encoder(code), zandi.Decoder(code, algorithm=algorithm)
    limit = 1 << m
    for _ in range(20):
        message = bytes(rng.randrange(limit) for _ in range(k))
        codeword = encoder.encode(message)
        assert codeword == message + fec.parity(message)
        assert decoder.check(codeword)
        errors = rng.randrange(nsym // 2 + 1)
        erasures = rng.randrange(nsym - 2 * errors + 1)
        word, erased = damage(rng, codeword, errors, erasures, limit)
        result = decoder.decode(word, erased)
        assert result.codeword == codeword and result.message == message
        assert result.corrected == tuple(i for i in range(n) if word[i] != codeword[i])
        count, repaired = libfec.code(m, poly, b, 1, nsym, (1 << m) - 1 - n).decode(word, erased)
        assert repaired == codeword and count == errors + erasures


@pytest.mark.parametrize("poly,n,k,b", [(0x11D, 255, 239, 0), (0x13, 15, 9, 1), (0x13, 12, 8, 0)])
def test_beyond_capacity_fails_untouched_or_reaches_a_codeword(rng, poly, n, k, b):
    code = make(poly, n, k, b)
    encoder, decoder = zandi.Encoder(code), zandi.Decoder(code)
    limit = code.field.order
    outcomes = set()
    for _ in range(200):
        codeword = encoder.encode(bytes(rng.randrange(limit) for _ in range(k)))
        word, _ = damage(rng, codeword, (n - k) // 2 + 1 + rng.randrange(3), 0, limit)
        before = bytes(word)
        try:
            corrected = decoder.decode_into(word)
        except zandi.DecodeError:
            assert bytes(word) == before
            outcomes.add("failed")
        else:
            assert decoder.check(word)
            assert corrected == tuple(i for i in range(n) if word[i] != before[i])
            outcomes.add("other codeword")
    assert "failed" in outcomes


def test_first_root_as_element_or_exponent():
    field = zandi.Field(0x11D)
    by_exponent = zandi.Code(field, 255, 223, first_root_exponent=2)
    by_element = zandi.Code(field, 255, 223, first_root=4)
    assert by_exponent.first_root == 4 and by_element.first_root_exponent == 2
    message = bytes(range(223))
    assert zandi.Encoder(by_exponent).encode(message) == zandi.Encoder(by_element).encode(message)
    default = zandi.Code(field, 255, 223)
    assert default.first_root == 1 and default.first_root_exponent == 0
    assert not default.shortened and zandi.Code(field, 204, 188).shortened


@pytest.mark.parametrize("call,error,text", [
    (lambda f: zandi.Code(f, 255, 223, 1), TypeError, "positional"),
    (lambda f: zandi.Code(f, 255, 223, first_root=2, first_root_exponent=1), TypeError, "once"),
    (lambda f: zandi.Code(f, 255, 223, first_root=0), ValueError, "first_root is 0; it must be a nonzero element"),
    (lambda f: zandi.Code(f, 255, 223, first_root=256), ValueError, "first_root is 256"),
    (lambda f: zandi.Code(f, 300, 200), ValueError, "n is 300; codes over GF(2^8) have length 2 to 255"),
    (lambda f: zandi.Code(f, 255, 255), ValueError, "k is 255; a code of length 255 carries 1 to 254"),
    (lambda f: zandi.Code(f, 255, 0), ValueError, "k is 0"),
    (lambda f: zandi.Code(0x11D, 255, 223), TypeError, "field must be a zandi.Field"),
    (lambda f: zandi.Decoder(zandi.Code(f, 255, 223), algorithm="sugiyama"), ValueError, "algorithm is 'sugiyama'"),
])
def test_code_refusals(call, error, text):
    with pytest.raises(error, match=re.escape(text)):
        call(zandi.Field(0x11D))


@pytest.fixture(scope="module")
def rs255():
    code = zandi.Code(zandi.Field(0x11D), 255, 223)
    return zandi.Encoder(code), zandi.Decoder(code)


@pytest.mark.parametrize("call,error,text", [
    (lambda e, d: e.encode(bytes(187)), ValueError, "message has 187 bytes; this code takes 223"),
    (lambda e, d: e.encode(b""), ValueError, "message has 0 bytes"),
    (lambda e, d: e.encode("text"), TypeError, "message must be a buffer of bytes"),
    (lambda e, d: e.encode(numpy.zeros(223, dtype=numpy.uint16)), TypeError, "single bytes"),
    (lambda e, d: e.encode(numpy.zeros((223, 2), dtype=numpy.uint8)[:, 0]), TypeError, "contiguous"),
    (lambda e, d: e.encode_into(bytes(223), bytearray(254)), ValueError, "out has 254 bytes"),
    (lambda e, d: e.encode_into(bytes(223), bytes(255)), TypeError, "out must be a writable"),
    (lambda e, d: d.decode(bytes(254)), ValueError, "word has 254 bytes; this code takes 255"),
    (lambda e, d: d.decode_into(bytes(255)), TypeError, "word must be a writable"),
    (lambda e, d: d.decode(bytes(255), [255]), IndexError, "erasure position 255 is outside the word of 255 bytes"),
    (lambda e, d: d.decode(bytes(255), [-1]), IndexError, "erasure position -1"),
    (lambda e, d: d.decode_words(bytearray(510), [[], [], []]), ValueError, "erasures are given for 3 words"),
])
def test_buffer_refusals(rs255, call, error, text):
    with pytest.raises(error, match=re.escape(text)):
        call(*rs255)


def test_symbols_outside_a_small_field_are_refused():
    code = zandi.Code(zandi.Field(0x13), 15, 11)
    with pytest.raises(ValueError, match=re.escape("message byte 2 is 16; symbols of GF(2^4) are 0 to 15")):
        zandi.Encoder(code).encode(bytes([1, 2, 16] + [0] * 8))
    with pytest.raises(ValueError, match="word byte 14 is 255"):
        zandi.Decoder(code).decode(bytes(14) + b"\xff")


def test_too_many_erasures_fail(rs255):
    encoder, decoder = rs255
    word = bytearray(encoder.encode(bytes(223)))
    with pytest.raises(zandi.DecodeError):
        decoder.decode_into(word, range(33))
    assert decoder.decode(word, range(32)).corrected == ()
    assert decoder.decode(word, [5, 5]).codeword == bytes(word)  # a listed repeat counts once


def test_buffers_are_used_in_place(rs255, rng):
    encoder, decoder = rs255
    messages = numpy.frombuffer(bytes(rng.randrange(256) for _ in range(3 * 223)), dtype=numpy.uint8).reshape(3, 223)
    words = encoder.encode(messages)
    assert words.shape == (3, 255) and words.dtype == numpy.uint8
    for row in range(3):
        assert bytes(words[row]) == encoder.encode(memoryview(messages[row].tobytes()))
    assert encoder.encode(bytearray(messages.tobytes())) == words.tobytes()
    # encode_into a row of a larger array, decode_into a row view: the array itself changes
    target = numpy.zeros((4, 255), dtype=numpy.uint8)
    encoder.encode_into(messages[1], target[2])
    assert (target[2] == words[1]).all() and not target[[0, 1, 3]].any()
    target[2, 7] ^= 0x33
    assert decoder.decode_into(target[2]) == (7,)
    assert (target[2] == words[1]).all()
    flat = bytearray(words.tobytes())
    view = memoryview(flat)[255:510]
    view[0] ^= 1
    assert decoder.decode_into(view) == (0,) and flat == bytearray(words.tobytes())


def test_decode_words_reports_each_word(rs255, rng):
    encoder, decoder = rs255
    clean = encoder.encode(numpy.frombuffer(bytes(rng.randrange(256) for _ in range(4 * 223)),
                                            dtype=numpy.uint8).reshape(4, 223))
    words = clean.copy()
    words[0, [3, 100]] ^= 1                  # two errors
    words[1, range(20)] = 0                  # twenty erasures, listed
    words[2, range(0, 170, 10)] ^= 0xFF      # seventeen errors: beyond the capacity
    results = decoder.decode_words(words, [[], list(range(20)), [], []])
    assert results[0] == (3, 100)
    assert results[1] == tuple(i for i in range(20) if clean[1, i] != 0)
    assert results[3] == ()
    assert (words[[0, 1, 3]] == clean[[0, 1, 3]]).all()
    if results[2] is None:
        assert (words[2] != clean[2]).sum() == 17
    else:
        assert decoder.check(words[2])


def test_one_decoder_serves_threads(rs255, rng):
    encoder, decoder = rs255
    codewords = [encoder.encode(bytes(rng.randrange(256) for _ in range(223)) * 64) for _ in range(4)]
    failures = []

    def work(index):
        for _ in range(5):
            words = numpy.frombuffer(codewords[index], dtype=numpy.uint8).reshape(64, 255).copy()
            words[:, index * 10:index * 10 + 16] ^= 0x5A
            results = decoder.decode_words(words)
            if words.tobytes() != codewords[index] or any(len(r) != 16 for r in results):
                failures.append(index)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures


def test_a_refused_word_keeps_the_bytes_it_came_with(rs255, rng):
    # The reedsolo layer reads erased bytes as 0; when the word is then not
    # correctable, even those bytes are put back.
    encoder, decoder = rs255
    word = bytearray(encoder.encode(bytes(rng.randrange(256) for _ in range(223))))
    for p in range(0, 255, 9):
        word[p] ^= 0xA5  # 29 errors
    before = bytes(word)
    codec = decoder.code._codec
    assert codec.decode(word, 255, [[1, 2, 3]], zero_erasures=True, only_erasures=True) == [None]
    assert bytes(word) == before


def test_long_calls_release_the_gil(rs255):
    # While one thread encodes many words, another runs Python code: some of
    # its steps fall in the middle half of the call, where the encoding
    # thread is certainly inside the library.
    encoder, _ = rs255
    messages = numpy.zeros((200_000, 223), dtype=numpy.uint8)
    out = numpy.empty((200_000, 255), dtype=numpy.uint8)
    span = []
    inside = threading.Event()

    def encode():
        inside.set()
        start = time.perf_counter()
        encoder.encode_into(messages, out)
        span.extend((start, time.perf_counter()))

    worker = threading.Thread(target=encode)
    worker.start()
    inside.wait()
    steps = []
    while worker.is_alive():
        steps.append(time.perf_counter())
    worker.join()
    start, end = span
    quarter = (end - start) / 4
    assert any(start + quarter < t < end - quarter for t in steps)
