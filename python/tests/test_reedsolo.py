# SPDX-License-Identifier: Apache-2.0 OR MIT
"""zandi.reedsolo.RSCodec against libfec chunk by chunk, against reedsolo's
own pure-Python source when REEDSOLO_SOURCE names a copy of its reedsolo.py
(the test skips otherwise), and against the worked examples of reedsolo's
documentation."""
import importlib.util
import os

import pytest

import zandi
from zandi.reedsolo import RSCodec, ReedSolomonError, find_prime_polys

# RSCodec arguments; a generator x^s is libfec's root step s over the same
# polynomial. (arguments, libfec's prim)
PARAMETERS = [
    (dict(nsym=10), 1),
    (dict(nsym=32, fcr=1), 1),
    (dict(nsym=16, nsize=204), 1),
    (dict(nsym=9, nsize=100, fcr=120, prim=0x187), 1),
    (dict(nsym=6, generator=128, fcr=5), 7),
    (dict(nsym=4, c_exp=5), 1),
    (dict(nsym=5, c_exp=4, fcr=3, generator=4), 2),
    (dict(nsym=1, nsize=3, c_exp=2, prim=0x7), 1),
]


def chunks(data, size):
    return [data[i:i + size] for i in range(0, len(data), size)]


@pytest.mark.parametrize("kwargs,step", PARAMETERS)
def test_chunks_match_libfec(libfec, rng, kwargs, step):
    rsc = RSCodec(**kwargs)
    nsym, nsize, m = rsc.nsym, rsc.nsize, rsc.c_exp
    limit = 1 << m
    data = bytes(rng.randrange(limit) for _ in range(3 * (nsize - nsym) + 1))
    encoded = rsc.encode(data)
    assert isinstance(encoded, bytearray)
    assert len(encoded) == len(data) + 4 * nsym
    damaged, erase_pos = bytearray(encoded), []
    for start, (message, word) in enumerate(zip(chunks(data, nsize - nsym), chunks(encoded, nsize))):
        fec = libfec.code(m, rsc.prim, rsc.fcr, step, nsym, limit - 1 - len(word))
        assert word == message + fec.parity(message)
        errors = rng.randrange(nsym // 2 + 1)
        erasures = rng.randrange(nsym - 2 * errors + 1)
        positions = rng.sample(range(len(word)), errors + erasures)
        for p in positions:
            damaged[start * nsize + p] ^= rng.randrange(1, limit)
        erase_pos += [start * nsize + p for p in positions[errors:]]
    assert all(rsc.check(encoded)) and rsc.check(encoded) == [True] * 4
    message, full, errata = rsc.decode(damaged, erase_pos=erase_pos)
    assert (message, full) == (data, encoded)
    assert isinstance(errata, bytearray)
    # per chunk: the erasures as given, then the errors from the last byte down
    expected = bytearray()
    for start, (got, want) in enumerate(zip(chunks(damaged, nsize), chunks(encoded, nsize))):
        erased = [p - start * nsize for p in erase_pos if p // nsize == start]
        expected += bytes(erased) + bytes(sorted((i for i in range(len(got)) if got[i] != want[i] and i not in erased),
                                                 reverse=True))
    assert errata == expected


def test_documented_examples():
    rsc = RSCodec(10)
    assert rsc.encode([1, 2, 3, 4]) == b"\x01\x02\x03\x04,\x9d\x1c+=\xf8h\xfa\x98M"
    assert rsc.encode(b"hello world") == b"hello world\xed%T\xc4\xfd\xfd\x89\xf3\xa8\xaa"
    assert rsc.decode(b"hello world\xed%T\xc4\xfd\xfd\x89\xf3\xa8\xaa")[0] == b"hello world"
    message, full, errata = rsc.decode(b"heXlo worXd\xed%T\xc4\xfdX\x89\xf3\xa8\xaa")  # 3 errors
    assert message == b"hello world" and list(errata) == [16, 9, 2]
    assert rsc.decode(b"hXXXo worXd\xed%T\xc4\xfdX\x89\xf3\xa8\xaa", erase_pos=[1, 2, 3, 9, 16])[0] == b"hello world"
    assert rsc.maxerrata() == (5, 10)
    assert rsc.maxerrata(erasures=6) == (2, 6)
    assert rsc.maxerrata(errors=3) == (3, 4)
    with pytest.raises(ReedSolomonError):
        rsc.maxerrata(errors=6)


def test_only_erasures_and_its_limits():
    rsc = RSCodec(10)
    word = rsc.encode(b"hello world")
    erased = bytearray(word)
    for p in range(10):
        erased[p] = 0x3F
    assert rsc.decode(erased, erase_pos=list(range(10)), only_erasures=True)[0] == b"hello world"
    erased[15] ^= 1  # an error nobody listed
    with pytest.raises(ReedSolomonError):
        rsc.decode(erased, erase_pos=list(range(9)), only_erasures=True)
    with pytest.raises(ReedSolomonError, match="Too many erasures"):
        rsc.decode(word, erase_pos=list(range(11)))
    one_error = bytearray(word)
    one_error[0] ^= 1
    with pytest.raises(ReedSolomonError):
        rsc.decode(one_error, only_erasures=True)
    assert rsc.decode(one_error)[0] == b"hello world"


def test_nsym_per_call_and_empty_input():
    rsc = RSCodec(10)
    assert len(rsc.encode(b"abc", nsym=4)) == 7
    assert rsc.decode(rsc.encode(b"abc", nsym=4), nsym=4)[0] == b"abc"
    assert rsc.check(rsc.encode(b"abc", nsym=4), nsym=4) == [True]
    assert rsc.encode(b"") == bytearray()
    assert rsc.decode(b"") == (bytearray(), bytearray(), bytearray())


@pytest.mark.parametrize("kwargs", [dict(nsym=10), dict(nsym=6, fcr=3, prim=0x11B, generator=3),
                                    dict(nsym=4, c_exp=4, single_gen=False)])
def test_tables_and_generator_polynomials(kwargs):
    rsc = RSCodec(**kwargs)
    field = zandi.Field(rsc.prim)
    full = rsc.field_charac
    assert [rsc.gf_exp[i] for i in range(2 * full)] == [field.pow(rsc.generator, i) for i in range(2 * full)]
    assert all(rsc.gf_log[rsc.gf_exp[i]] == i for i in range(full))
    polynomials = rsc.gen if isinstance(rsc.gen, list) else [rsc.gen[rsc.nsym]]
    assert len(polynomials) == (rsc.nsize if isinstance(rsc.gen, list) else 1)
    for g in polynomials:
        nsym = len(g) - 1
        assert isinstance(g, bytearray) and g[0] == 1
        for i in range(nsym):  # each root generator^(fcr + i), by Horner's rule
            root, value = field.pow(rsc.generator, rsc.fcr + i), 0
            for c in g:
                value = field.mul(value, root) ^ c
            assert value == 0


def test_default_fields_of_smaller_exponents():
    # reedsolo picks the first prime number whose polynomial has 2 as a primitive element
    assert find_prime_polys(c_exp=4, fast_primes=True, single=True) == [0x13]
    assert find_prime_polys(c_exp=8) [:3] == [0x11D, 0x12B, 0x12D]
    rsc = RSCodec(4, c_exp=4)
    assert (rsc.prim, rsc.nsize) == (0x13, 15)


@pytest.mark.parametrize("kwargs,text", [
    (dict(nsym=10, nsize=300), "nsize 300 needs a field larger than GF(2^8)"),
    (dict(nsym=10, c_exp=9), "c_exp is 9"),
    (dict(nsym=10, nsize=10), "nsym < nsize"),
    (dict(nsym=10, generator=3), "generator 3 is not a primitive element of GF(2^8) over prim 0x11D"),
    (dict(nsym=10, prim=0x11B), "generator 2 is not a primitive element"),
    (dict(nsym=10, prim=0x105), "prim 0x105 is reducible"),
    (dict(nsym=10, prim=0x1D), "prim 0x1D is not a polynomial of degree c_exp = 8"),
    (dict(nsym=4, nsize=255, c_exp=4, prim=0x13), "nsize 255 exceeds 2^c_exp - 1 = 15"),
])
def test_refusals(kwargs, text):
    with pytest.raises(ValueError, match=text.replace("(", r"\(").replace(")", r"\)").replace("^", r"\^")):
        RSCodec(**kwargs)


@pytest.fixture(scope="module")
def reedsolo():
    path = os.environ.get("REEDSOLO_SOURCE")
    if not path or not os.path.isfile(path):
        pytest.skip("REEDSOLO_SOURCE names no copy of reedsolo's reedsolo.py")
    origin = importlib.util.spec_from_file_location("reedsolo_oracle", path)
    module = importlib.util.module_from_spec(origin)
    origin.loader.exec_module(module)
    return module


@pytest.mark.parametrize("kwargs", [dict(nsym=10), dict(nsym=12, prim=0x11B, generator=3), dict(nsym=7, fcr=200),
                                    dict(nsym=6, generator=128), dict(nsym=4, c_exp=5), dict(nsym=5, c_exp=4, fcr=3),
                                    dict(nsym=9, nsize=100, fcr=120, prim=0x187)])
def test_matches_reedsolo(reedsolo, rng, kwargs):
    ours, theirs = RSCodec(**kwargs), reedsolo.RSCodec(**kwargs)
    assert (ours.prim, ours.nsize) == (theirs.prim, theirs.nsize)
    limit = 1 << ours.c_exp
    for length in (1, ours.nsize - ours.nsym, 700):
        data = bytearray(rng.randrange(limit) for _ in range(length))
        encoded = theirs.encode(data)
        assert ours.encode(data) == encoded
        damaged, erase_pos = bytearray(encoded), []
        for start in range(0, len(encoded), ours.nsize):
            size = min(ours.nsize, len(encoded) - start)
            errors = rng.randrange(ours.nsym // 2 + 1)
            erasures = rng.randrange(ours.nsym - 2 * errors + 1)
            positions = rng.sample(range(size), errors + erasures)
            for p in positions:
                damaged[start + p] ^= rng.randrange(1, limit)
            erase_pos += [start + p for p in positions[errors:]]
        # reedsolo turns a list of positions into a bytearray: pass a tuple
        assert ours.decode(damaged, erase_pos=erase_pos) == theirs.decode(damaged, erase_pos=tuple(erase_pos))
        assert ours.check(damaged) == theirs.check(damaged)
        assert ours.maxerrata(erasures=2) == theirs.maxerrata(erasures=2)
    assert (ours.gf_exp, ours.gf_log, ours.gen) == (theirs.gf_exp, theirs.gf_log, theirs.gen)
    assert RSCodec(single_gen=False, **kwargs).gen == reedsolo.RSCodec(single_gen=False, **kwargs).gen
