# SPDX-License-Identifier: Apache-2.0 OR MIT
"""zandi.stripe against the package's single-codeword Encoder and Decoder,
column by column: encode and update, verify, rebuild of every erasure
pattern of a small code, correct within and beyond the radius, and hostile
arguments (refused before any byte is written)."""
import itertools
import threading

import numpy as np
import pytest

import zandi
from zandi.stripe import Corrected, Fix, Plan, StripeCodec

# (n, k, field, first root keywords): full length, shortened, a small code,
# the smallest stripe, another field and an odd first root.
CODES = [
    (255, 223, 0x11D, {"first_root_exponent": 1}),
    (14, 10, 0x11D, {}),
    (8, 5, 0x12B, {"first_root": 7}),
    (2, 1, 0x11D, {"first_root_exponent": 200}),
    (20, 12, 0x187, {"first_root_exponent": 112}),
]
LENGTHS = [0, 1, 63, 64, 65, 4095]


def random_bytes(rng, *shape):
    return rng.integers(0, 256, shape, dtype=np.uint8)


def reference_stripe(codec, data):
    """The stripe column by column through Encoder: shards x bytes."""
    code = zandi.Code(codec.field, codec.n, codec.k, first_root=codec.first_root)
    if data.shape[1] == 0:
        return np.zeros((codec.n, 0), dtype=np.uint8)
    return zandi.Encoder(code).encode(np.ascontiguousarray(data.T)).T


def stripe_of(codec, rng, length):
    data = random_bytes(rng, codec.k, length)
    return np.vstack([data, codec.encode(data)])


@pytest.fixture
def nprng():
    return np.random.default_rng(0x5A4E)


@pytest.mark.parametrize("n,k,poly,root", CODES)
def test_encode_matches_the_single_codeword_encoder(nprng, n, k, poly, root):
    codec = StripeCodec(n, k, poly, **root)
    for length in LENGTHS:
        data = random_bytes(nprng, k, length)
        expected = reference_stripe(codec, data)[k:]
        assert (codec.encode(data) == expected).all(), length
        # The same bytes as a list of buffers, into buffers of the caller.
        parity = [bytearray(length) for _ in range(n - k)]
        codec.encode_into([row.tobytes() for row in data], parity)
        assert [bytes(p) for p in parity] == [row.tobytes() for row in expected]


def test_shards_are_used_where_they_lie(nprng):
    """Rows of a wider array, rows in reverse order (a negative stride),
    and parity written into a slice of a caller's array."""
    codec = StripeCodec(14, 10)
    wide = random_bytes(nprng, 10, 300)
    data = wide[:, 17:17 + 200]
    expected = reference_stripe(codec, np.ascontiguousarray(data))[10:]
    assert (codec.encode(data) == expected).all()
    assert (codec.encode(data[::-1]) == reference_stripe(codec, data[::-1].copy())[10:]).all()
    out = np.zeros((6, 300), dtype=np.uint8)
    codec.encode_into(data, out[1:5, 50:250])
    assert (out[1:5, 50:250] == expected).all()
    assert not out[0].any() and not out[5].any() and not out[1:5, :50].any() and not out[1:5, 250:].any()


@pytest.mark.parametrize("n,k,poly,root", CODES[:3])
def test_update_equals_a_full_encode(nprng, n, k, poly, root):
    codec = StripeCodec(n, k, poly, **root)
    data = random_bytes(nprng, k, 777)
    parity = codec.encode(data)
    for index in (0, k - 1, k // 2):
        new = random_bytes(nprng, 777)
        codec.update(index, data[index], new, parity)
        data[index] = new
        assert (parity == codec.encode(data)).all()
    # The same row for old and new changes nothing; a list of parity buffers.
    rows = [bytearray(row.tobytes()) for row in parity]
    codec.update(0, data[0], data[0].tobytes(), rows)
    assert rows == [bytearray(row.tobytes()) for row in parity]


@pytest.mark.parametrize("n,k,poly,root", CODES[:3])
def test_encode_part_adds_up_to_the_encode(nprng, n, k, poly, root):
    codec = StripeCodec(n, k, poly, **root)
    data = random_bytes(nprng, k, 513)
    parity = np.full((n - k, 513), 0xEE, dtype=np.uint8)
    cut = k // 3
    codec.encode_part(0, data[:cut], parity)
    codec.encode_part(cut, data[cut:], parity, accumulate=True)
    assert (parity == codec.encode(data)).all()
    codec.encode_part(k, [], parity, accumulate=True)  # nothing left to add
    assert (parity == codec.encode(data)).all()
    with pytest.raises(ValueError):
        codec.encode_part(1, data, parity)
    with pytest.raises(IndexError):
        codec.encode_part(-1, data[:1], parity)


@pytest.mark.parametrize("n,k,poly,root", CODES)
def test_verify_finds_exactly_the_damaged_columns(nprng, n, k, poly, root):
    codec = StripeCodec(n, k, poly, **root)
    stripe = stripe_of(codec, nprng, 5000)
    assert codec.verify(stripe).clean and codec.verify(stripe) == (0, ())
    # Any 1 to n - k changed symbols of a column make it a non-codeword.
    bad = sorted(nprng.choice(5000, 40, replace=False).tolist())
    for column in bad:
        shards = nprng.choice(n, nprng.integers(1, n - k + 1), replace=False)
        stripe[shards, column] ^= nprng.integers(1, 256, len(shards), dtype=np.uint8)
    result = codec.verify(stripe)
    assert not result.clean and result == (40, tuple(bad))
    assert codec.verify(stripe, limit=3) == (40, tuple(bad[:3]))
    assert codec.verify(stripe, limit=0) == (40, ())
    assert codec.verify([row.tobytes() for row in stripe]) == result


def patterns(n, p):
    return [e for size in range(p + 1) for e in itertools.combinations(range(n), size)]


def test_rebuild_every_erasure_pattern_of_a_small_code(nprng):
    codec = StripeCodec(8, 5, 0x12B, first_root_exponent=3)
    stripe = stripe_of(codec, nprng, 129)
    for erased in patterns(8, 3):
        # Every erased shard: one call, and a plan.
        lost = stripe.copy()
        lost[list(erased)] = 0x55
        codec.rebuild(lost, erased)
        assert (lost == stripe).all(), erased
        lost[list(erased)] = 0xAA
        plan = codec.plan(erased)
        plan.rebuild(lost)
        assert (lost == stripe).all(), erased
        # A chosen subset (the last erased shard only): the others stay as they are.
        if erased:
            lost[list(erased)] = 0x33
            wanted = erased[-1:]
            Plan(codec, erased, wanted).rebuild(lost)
            assert (lost[wanted[0]] == stripe[wanted[0]]).all()
            assert all((lost[s] == 0x33).all() for s in erased[:-1])


def test_rebuild_of_many_shards_of_a_full_code_with_a_list_of_buffers(nprng):
    """255 shards, 32 lost, as a list in which the shards the rebuild does
    not use are None; one plan for two stripes."""
    codec = StripeCodec(255, 223)
    erased = sorted(nprng.choice(255, 32, replace=False).tolist())
    plan = codec.plan(erased)
    assert plan.erased == tuple(erased) and plan.wanted == tuple(erased)
    lost_data = sum(1 for s in erased if s < 223)
    for length in (1000, 4097):
        stripe = stripe_of(codec, nprng, length)
        survivors = [s for s in range(223, 255) if s not in erased][:lost_data]
        shards = [bytearray(length) if s in erased else
                  (stripe[s].tobytes() if s < 223 or s in survivors else None) for s in range(255)]
        plan.rebuild(shards)
        assert all(bytes(shards[s]) == stripe[s].tobytes() for s in erased)


def damage_columns(nprng, stripe, columns, errors, erased):
    """Changes ``errors`` symbols outside ``erased`` in each column and
    scrambles the erased shards; returns the fixes expected."""
    n = stripe.shape[0]
    others = [s for s in range(n) if s not in erased]
    expected = []
    for column in columns:
        for shard in sorted(nprng.choice(others, errors, replace=False).tolist()):
            value = int(nprng.integers(1, 256))
            stripe[shard, column] ^= value
            expected.append(Fix(column, shard, value))
    stripe[list(erased)] = random_bytes(nprng, len(erased), stripe.shape[1])
    return expected


@pytest.mark.parametrize("n,k,poly,root", [CODES[4], CODES[0]])
def test_correct_up_to_the_radius(nprng, n, k, poly, root):
    codec = StripeCodec(n, k, poly, **root)
    p = n - k
    for erased in ((), (1,), tuple(range(n - 3, n)), tuple(range(p - 2))):
        stripe = stripe_of(codec, nprng, 3000)
        clean = stripe.copy()
        errors = (p - len(erased)) // 2
        columns = sorted(nprng.choice(3000, 30, replace=False).tolist())
        expected = damage_columns(nprng, stripe, columns, errors, erased)
        result = codec.correct(stripe, erased)
        assert result == Corrected(True, len(expected), tuple(expected), 0, ())
        assert result.columns == (tuple(columns) if errors else ())
        assert (stripe == clean).all()
    assert codec.correct(stripe) == (True, 0, (), 0, ())


def test_correct_beyond_the_radius_agrees_with_the_decoder(nprng):
    """Column by column, correct does what Decoder does to the same word:
    corrects it to the same codeword, or leaves it exactly as it was; it
    never reports a non-codeword corrected."""
    codec = StripeCodec(20, 12, 0x187, first_root_exponent=112)
    decoder = zandi.Decoder(codec.code)
    for erased, errors in (((), 5), ((), 8), ((3, 17), 4), ((0, 1, 2, 3), 3), ((), 1)):
        stripe = stripe_of(codec, nprng, 2000)
        columns = sorted(nprng.choice(2000, 200, replace=False).tolist())
        damage_columns(nprng, stripe, columns, errors, erased)
        before = stripe.copy()
        result = codec.correct(stripe, erased, limit=10**6)
        failed, fixes = [], []
        for column in range(2000):
            word = bytearray(before[:, column].tobytes())
            try:
                decoder.decode_into(word, erased)
            except zandi.DecodeError:
                failed.append(column)
            fixes += [Fix(column, s, word[s] ^ before[s, column]) for s in range(20)
                      if word[s] != before[s, column] and s not in erased]
            assert stripe[:, column].tobytes() == bytes(word), column
        assert result == Corrected(not failed, len(fixes), tuple(fixes), len(failed), tuple(failed))
        bad = codec.verify(stripe, limit=10**6)
        assert bad.bad_columns == tuple(failed)
    # Lists stop at the limit; the counts do not.
    stripe = stripe_of(codec, nprng, 100)
    damage_columns(nprng, stripe, range(10), 6, ())
    short = codec.correct(stripe, limit=2)
    assert short.failed_count + short.fix_count > 2 and len(short.fixes) <= 2 and len(short.failed_columns) <= 2


def test_codec_and_plan_serve_threads(nprng):
    codec = StripeCodec(255, 223)
    plan = codec.plan(range(0, 255, 8))
    stripes = [stripe_of(codec, nprng, 20000) for _ in range(4)]
    failures = []

    def work(stripe):
        lost = stripe.copy()
        lost[list(range(0, 255, 8))] = 0
        for _ in range(5):
            plan.rebuild(lost)
            if not (lost == stripe).all() or not codec.verify(lost).clean:
                failures.append(1)

    threads = [threading.Thread(target=work, args=(s,)) for s in stripes]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures


def test_codec_parameters():
    codec = StripeCodec(14, 10, zandi.Field(0x11D), first_root=2)
    assert (codec.n, codec.k, codec.nsym, codec.first_root, codec.first_root_exponent) == (14, 10, 4, 2, 1)
    assert StripeCodec(14, 10).first_root == 1
    refused = [
        (lambda: StripeCodec(256, 10), ValueError, "n is 256"),
        (lambda: StripeCodec(1, 1), ValueError, "n is 1"),
        (lambda: StripeCodec(14, 14), ValueError, "k is 14"),
        (lambda: StripeCodec(14, 0), ValueError, "k is 0"),
        (lambda: StripeCodec(14, 10, 0x13), ValueError, "field is 0x13"),
        (lambda: StripeCodec(14, 10, zandi.Field(0x13)), ValueError, "degree 4"),
        (lambda: StripeCodec(14, 10, 0x100), ValueError, "reducible"),
        (lambda: StripeCodec(14, 10, first_root=0), ValueError, "first_root is 0"),
        (lambda: StripeCodec(14, 10, first_root=1, first_root_exponent=1), TypeError, "first root once"),
        (lambda: StripeCodec(14.0, 10), TypeError, "n must be an integer"),
        (lambda: StripeCodec(14, 10, "0x11D"), TypeError, "field must be an integer"),
        (lambda: Plan("codec", [1]), TypeError, "codec must be"),
    ]
    for make, error, words in refused:
        with pytest.raises(error, match=words):
            make()


def test_hostile_arguments_are_refused_before_any_write(nprng):
    codec = StripeCodec(6, 4)
    data = random_bytes(nprng, 4, 100)
    parity = np.full((2, 100), 7, dtype=np.uint8)
    stripe = np.vstack([data, codec.encode(data)])
    readonly = parity.copy()
    readonly.flags.writeable = False
    shared = np.vstack([data, parity])
    overlapping = np.lib.stride_tricks.as_strided(parity, shape=(2, 100), strides=(50, 1), writeable=True)
    cases = [
        # shapes and kinds of the shards
        (lambda: codec.encode_into(data[:3], parity), ValueError, "data has 3 shards; this code takes 4"),
        (lambda: codec.encode_into(data, parity[:1]), ValueError, "parity has 1 shard;"),
        (lambda: codec.encode_into(data, parity[:, :99]), ValueError, "parity shards have 99 bytes; data"),
        (lambda: codec.encode_into(data.astype(np.uint16), parity), TypeError, "data must hold single bytes"),
        (lambda: codec.encode_into(data.astype(float), parity), TypeError, "data must hold single bytes"),
        (lambda: codec.encode_into(data.ravel(), parity), ValueError, "data must be 2-D"),
        (lambda: codec.encode_into(data.reshape(4, 10, 10), parity), ValueError, "data must be 2-D"),
        (lambda: codec.encode_into(np.asfortranarray(data), parity), ValueError, "data must have contiguous rows"),
        (lambda: codec.encode_into(data[:, ::2], parity[:, :50]), ValueError, "contiguous rows"),
        (lambda: codec.encode_into(b"abcd", parity), ValueError, "data must be 2-D"),
        (lambda: codec.encode_into(7, parity), TypeError, "data must be a 2-D array"),
        (lambda: codec.encode_into([b"ab", b"ab", b"abc", b"ab"], parity[:, :2]), ValueError,
         r"data\[2\] has 3 bytes; data\[0\] has 2"),
        (lambda: codec.encode_into([b"a", b"a", "a", b"a"], parity[:, :1]), TypeError, r"data\[2\] must be"),
        (lambda: codec.encode_into([b"a", None, b"a", b"a"], parity[:, :1]), TypeError, r"data\[1\] is None"),
        # outputs: writable, apart from each other and from the inputs
        (lambda: codec.encode_into(data, readonly), TypeError, "parity must be a writable"),
        (lambda: codec.encode_into(data, [bytes(100), bytearray(100)]), TypeError, r"parity\[0\] must be a writable"),
        (lambda: codec.encode_into(data, overlapping), ValueError, "parity rows 0 and 1 share memory"),
        (lambda: codec.encode_into(shared[:4], shared[3:5]), ValueError,
         "parity row 0 shares memory with data row 3"),
        (lambda: codec.encode_into([data[0], data[1], data[2], parity[1]], parity), ValueError,
         "parity row 1 shares memory with data row 3"),
        # update
        (lambda: codec.update(4, data[0], data[0], parity), IndexError, "index is 4"),
        (lambda: codec.update(-1, data[0], data[0], parity), IndexError, "index is -1"),
        (lambda: codec.update(0, data[0, :99], data[0], parity), ValueError, "old has 99 bytes"),
        (lambda: codec.update(0, data[0], data[0, :99], parity), ValueError, "new has 99 bytes"),
        (lambda: codec.update(0, parity[0], data[0], parity), ValueError, "shares memory with old"),
        (lambda: codec.update(0, data[0], data[0], [parity[0], parity[0]]), ValueError, "share memory"),
        (lambda: codec.update("0", data[0], data[0], parity), TypeError, "index must be an integer"),
        # erasure patterns and limits
        (lambda: codec.rebuild(stripe.copy(), [6]), IndexError, "erased holds shard 6; shards are 0 to 5"),
        (lambda: codec.rebuild(stripe.copy(), [-1]), IndexError, "erased holds shard -1"),
        (lambda: codec.rebuild(stripe.copy(), [2**70]), IndexError, "erased holds shard"),
        (lambda: codec.rebuild(stripe.copy(), [1, 1]), ValueError, "erased lists shard 1 twice"),
        (lambda: codec.rebuild(stripe.copy(), [0, 1, 2]), ValueError, "erased has 3 shards; this code rebuilds at"),
        (lambda: codec.rebuild(stripe.copy(), ["1"]), TypeError, "erased holds str"),
        (lambda: codec.rebuild(stripe.copy(), [1, 2], [3]), ValueError, "wanted holds shard 3, which is not erased"),
        (lambda: codec.rebuild(stripe.copy(), [1, 2], [2, 2]), ValueError, "wanted lists shard 2 twice"),
        (lambda: codec.plan([1, 2], [9]), IndexError, "wanted holds shard 9"),
        (lambda: codec.correct(stripe.copy(), [0, 1, 2]), ValueError, "erased has 3 shards; this code corrects"),
        (lambda: codec.correct(stripe.copy(), [7]), IndexError, "erased holds shard 7"),
        (lambda: codec.correct(stripe.copy(), limit=-1), ValueError, "limit is -1"),
        (lambda: codec.verify(stripe, limit=-5), ValueError, "limit is -5"),
        (lambda: codec.verify(stripe[:5]), ValueError, "shards has 5 shards; this code takes 6"),
        (lambda: codec.correct(stripe.copy().astype(np.int16)), TypeError, "shards must hold single bytes"),
        (lambda: codec.correct(list(stripe)[:5] + [None]), TypeError, r"shards\[5\] is None"),
        (lambda: codec.rebuild([bytearray(r) for r in stripe[:4]] + [None, stripe[5]], [1]), ValueError,
         r"shards\[4\] is None; the rebuild reads it"),
        (lambda: codec.rebuild([None] + [bytearray(r) for r in stripe[1:]], [0]), ValueError,
         r"shards\[0\] is None; the rebuild writes it"),
    ]
    for call, error, words in cases:
        before = (data.copy(), parity.copy(), stripe.copy())
        with pytest.raises(error, match=words):
            call()
        assert (data == before[0]).all() and (parity == before[1]).all() and (stripe == before[2]).all(), words


def test_random_shards_and_patterns_refuse_or_leave_codewords(nprng, rng):
    """Random erasure lists (repeats, out of range, too many), shard counts
    and lengths straight through every call: each either refuses with the
    stripe untouched or leaves every column a codeword or as it was (the
    stage runs this under AddressSanitizer too)."""
    codec = StripeCodec(10, 6)
    for _ in range(200):
        rows = rng.choice([10, 10, 10, 9, 11, 0])
        stripe = random_bytes(nprng, rows, rng.randrange(0, 70))
        if rows == 10 and rng.random() < 0.5:
            stripe[6:] = codec.encode(stripe[:6])
        erased = [rng.randrange(-1, 11) for _ in range(rng.randrange(6))]
        wanted = None if rng.random() < 0.5 else erased[: rng.randrange(len(erased) + 1)]
        before = stripe.copy()
        call = rng.choice(["correct", "rebuild", "verify"])
        try:
            if call == "correct":
                result = codec.correct(stripe, erased)
            elif call == "rebuild":
                codec.rebuild(stripe, erased, wanted)
            else:
                codec.verify(stripe)
        except (ValueError, IndexError, TypeError):
            assert (stripe == before).all()
            continue
        if call == "correct":
            for column in range(stripe.shape[1]):
                if column in result.failed_columns:
                    assert (stripe[:, column] == before[:, column]).all()
            assert codec.verify(stripe).bad_columns == result.failed_columns
        elif call == "rebuild":
            changed = {s for s in range(10) if (stripe[s] != before[s]).any()}
            assert changed <= set(erased)


@pytest.mark.parametrize("kernels", ["scalar", "ssse3", "avx2", "gfni", "avx512", "neon"])
def test_every_kernel_set_gives_the_scalar_bytes(nprng, monkeypatch, kernels):
    """The kernel set is chosen when a codec is made, capped by
    ZANDI_KERNELS (a set the processor lacks falls back to one it has).
    Misaligned rows of odd length, through every call."""
    def run():
        rng = np.random.default_rng(11)
        codec = StripeCodec(40, 30, 0x11D, first_root_exponent=1)
        wide = rng.integers(0, 256, (40, 3001 + 7), dtype=np.uint8)
        stripe = wide[:, 7:]
        stripe[30:] = codec.encode(stripe[:30])
        stripe[[1, 33], 5::97] ^= 0x5C
        verified = codec.verify(stripe)
        corrected = codec.correct(stripe, [9])
        stripe[[4, 31]] = 0
        codec.plan([4, 31]).rebuild(stripe)
        return stripe.tobytes(), verified, corrected

    monkeypatch.setenv("ZANDI_KERNELS", "scalar")
    expected = run()
    monkeypatch.setenv("ZANDI_KERNELS", kernels)
    assert run() == expected
    assert expected[2].ok and expected[2].fix_count == 2 * len(range(5, 3001, 97))
