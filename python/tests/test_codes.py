# SPDX-License-Identifier: Apache-2.0 OR MIT
"""Standard codes by name: CCSDS (dual basis) and root steps against libfec,
QR Code and Data Matrix against their standards' worked examples."""
import re

import pytest

from zandi import DecodeError
from zandi import codes
from conftest import damage


@pytest.mark.parametrize("length", [255, 200, 33])
def test_ccsds_matches_libfec(libfec, rng, length):
    codec = codes.StandardCodec(codes.ccsds(length))
    pad = 255 - length
    for _ in range(10):
        message = bytes(rng.randrange(256) for _ in range(length - 32))
        codeword = codec.encode(message)
        assert codeword == message + libfec.ccsds_encode(message, pad)
        errors = rng.randrange(17)
        word, erased = damage(rng, codeword, errors, rng.randrange(33 - 2 * errors))
        result = codec.decode(word, erased)
        assert result.codeword == codeword
        assert result.corrected == tuple(i for i in range(length) if word[i] != codeword[i])
        count, repaired = libfec.ccsds_decode(word, erased, pad)
        assert repaired == codeword and count == errors + len(erased)


# Codes with a root step (libfec's prim) and a first-root exponent, in the
# conventional basis: the field isomorphism path.
@pytest.mark.parametrize("poly,n,k,fcr,step", [
    (0x187, 255, 239, 120, 11), (0x187, 100, 68, 112, 11), (0x11D, 255, 235, 3, 7), (0x13, 15, 9, 2, 2),
    (0x25, 31, 25, 30, 3),
])
def test_root_steps_match_libfec(libfec, rng, poly, n, k, fcr, step):
    description = codes.CodeSpec(poly, n, k, fcr, step)
    codec = codes.StandardCodec(description, algorithm="euclid")
    m = poly.bit_length() - 1
    fec = libfec.code(m, poly, fcr, step, n - k, (1 << m) - 1 - n)
    for _ in range(10):
        message = bytes(rng.randrange(1 << m) for _ in range(k))
        codeword = codec.encode(message)
        assert codeword == message + fec.parity(message)
        errors = rng.randrange((n - k) // 2 + 1)
        word, erased = damage(rng, codeword, errors, rng.randrange(n - k - 2 * errors + 1), 1 << m)
        assert codec.decode(word, erased).codeword == codeword
        assert fec.decode(word, erased)[1] == codeword


@pytest.mark.parametrize("name,args,poly,n,k", [
    ("dvb", (), 0x11D, 204, 188), ("atsc", (), 0x11D, 207, 187), ("ccsds_e8", (255,), 0x187, 255, 239),
    ("qr", (26, 16), 0x11D, 26, 16), ("data_matrix", (8, 3), 0x12D, 8, 3),
])
def test_presets_by_name(libfec, rng, name, args, poly, n, k):
    description = codes.by_name(name, *args)
    assert (description.polynomial, description.n, description.k) == (poly, n, k)
    codec = codes.StandardCodec(description)
    message = bytes(rng.randrange(256) for _ in range(k))
    codeword = codec.encode(message)
    if description.basis == "conventional":
        fec = libfec.code(8, poly, description.first_root_exponent, description.root_step, n - k, 255 - n)
        assert codeword == message + fec.parity(message)
    word = bytearray(codeword)
    word[0] ^= 0x80
    assert codec.decode_into(word) == (0,) and word == codeword


def test_qr_worked_example():
    # "01234567" in a 1-M symbol: 16 data codewords and their 10 error correction codewords.
    data = bytes([0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11])
    ecc = bytes([0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55])
    assert codes.StandardCodec(codes.qr(26, 16)).encode(data) == data + ecc


def test_data_matrix_worked_example():
    # "123456" in a 10x10 symbol: 3 data codewords and 5 error codewords.
    assert codes.StandardCodec(codes.data_matrix(8, 3)).encode(bytes([142, 164, 186])) == \
        bytes([142, 164, 186, 114, 25, 5, 88, 102])


def test_decode_failure_leaves_the_word(rng):
    codec = codes.StandardCodec(codes.ccsds())
    word = bytearray(rng.randrange(256) for _ in range(255))
    before = bytes(word)
    try:
        codec.decode_into(word)
    except DecodeError:
        assert word == before
    else:
        assert codec.check(word)


@pytest.mark.parametrize("description,text", [
    (codes.CodeSpec(0x11D, 255, 223, 0, 3), "root_step 3 shares a factor with 2^m - 1 = 255"),
    (codes.CodeSpec(0x11B, 255, 223), "polynomial 0x11B must be primitive (alpha = x)"),
    (codes.CodeSpec(0x11D, 255, 223, 0, 1, "dual"), "the dual basis is defined for the polynomial 0x187 only"),
    (codes.CodeSpec(0x11D, 255, 223, 0, 1, "gray"), "basis is 'gray'"),
    (codes.CodeSpec(0x11D, 256, 223), "n = 256, k = 223: codes over GF(2^8) need 1 <= k < n <= 255"),
])
def test_refusals(description, text):
    with pytest.raises(ValueError, match=re.escape(text)):
        codes.StandardCodec(description)
    with pytest.raises(ValueError, match="no standard code 'dvb-t2'"):
        codes.by_name("dvb-t2")


@pytest.mark.parametrize("depth", [1, 3, 5])
def test_ccsds_interleaving_against_libfec(libfec, rng, depth):
    codec = codes.StandardCodec(codes.ccsds())
    message = bytes(rng.randrange(256) for _ in range(223 * depth))
    frame = codec.encode_interleaved(message, depth)
    assert frame[:223 * depth] == message
    for j in range(depth):  # codeword j is every depth-th byte from j
        assert frame[j::depth] == message[j::depth] + libfec.ccsds_encode(message[j::depth])
    damaged = bytearray(frame)
    burst = rng.randrange(255 * depth - 15 * depth)
    for p in range(burst, burst + 15 * depth):  # 15 bytes of each codeword
        damaged[p] ^= 0x3C
    erased = [0, 1] if depth > 1 else []  # and one erasure in each of two
    for p in erased:
        damaged[p] = 0
    results = codec.decode_interleaved(damaged, depth, erased)
    assert damaged == frame
    assert sorted(p for r in results for p in r) == [p for p in range(255 * depth) if frame[p] != (
        0 if p in erased else frame[p] ^ 0x3C if burst <= p < burst + 15 * depth else frame[p])]


def test_interleaving_refusals():
    codec = codes.StandardCodec(codes.ccsds())
    with pytest.raises(ValueError, match="message has 445 bytes; 2 interleaved words of 223 take 446"):
        codec.encode_interleaved(bytes(445), 2)
    with pytest.raises(ValueError, match="depth is 0"):
        codec.encode_interleaved(b"", 0)
    with pytest.raises(TypeError, match="writable"):
        codec.decode_interleaved(bytes(510), 2)
    with pytest.raises(IndexError, match="erasure position 510"):
        codec.decode_interleaved(bytearray(510), 2, [510])
