# SPDX-License-Identifier: Apache-2.0 OR MIT
"""Field arithmetic against a carry-less product reduced by the polynomial,
computed here independently, and the refusals of unusable arguments."""
import re

import pytest

import zandi

# (polynomial, its primitive element as the library chooses it)
FIELDS = [(0x3, 1), (0x7, 2), (0xB, 2), (0x13, 2), (0x25, 2), (0x43, 2), (0x89, 2),
          (0x11D, 2), (0x187, 2), (0x11B, 3)]


def clmul_mod(a, b, poly):
    degree = poly.bit_length() - 1
    r = 0
    while b:
        if b & 1:
            r ^= a
        b >>= 1
        a <<= 1
        if a >> degree:
            a ^= poly
    return r


@pytest.mark.parametrize("poly,alpha", FIELDS)
def test_arithmetic_matches_brute_force(poly, alpha):
    f = zandi.Field(poly)
    order = f.order
    assert (f.degree, order, f.polynomial, f.primitive_element) == (poly.bit_length() - 1, 1 << f.degree, poly, alpha)
    step = 1 if order <= 64 else 7  # every pair for small fields, a spread for large ones
    for a in range(0, order, 1):
        for b in range(a % step, order, step):
            p = clmul_mod(a, b, poly)
            assert f.mul(a, b) == p
            assert f.add(a, b) == f.sub(a, b) == a ^ b
            if b:
                assert f.div(p, b) == a
    power = 1
    for e in range(order - 1):
        assert f.exp(e) == power
        assert f.log(power) == e
        power = clmul_mod(power, alpha, poly)
    assert power == 1  # alpha has order 2^m - 1
    for a in range(1, order):
        assert f.mul(a, f.inv(a)) == 1
        assert f.pow(a, -1) == f.inv(a)
        assert f.pow(a, 5) == clmul_mod(clmul_mod(clmul_mod(a, a, poly), clmul_mod(a, a, poly), poly), a, poly)
        assert f.pow(a, order - 1) == 1
    assert f.exp(-1) == f.inv(alpha)
    assert f.pow(0, 0) == 0 and f.pow(0, 3) == 0


@pytest.mark.parametrize("call,error,text", [
    (lambda: zandi.Field(0x105), ValueError, "reducible"),  # (x^4 + x + 1)^2
    (lambda: zandi.Field(1), ValueError, "degree 1 to 8"),
    (lambda: zandi.Field(0x200), ValueError, "degree 1 to 8"),
    (lambda: zandi.Field(0x13).mul(16, 1), ValueError, re.escape("a is 16; the elements of GF(2^4) are 0 to 15")),
    (lambda: zandi.Field(0x13).add(1, -1), ValueError, "b is -1"),
    (lambda: zandi.Field(0x11D).div(5, 0), ValueError, "division by the element 0"),
    (lambda: zandi.Field(0x11D).inv(0), ValueError, "no inverse"),
    (lambda: zandi.Field(0x11D).log(0), ValueError, "no logarithm"),
])
def test_refusals(call, error, text):
    with pytest.raises(error, match=text):
        call()


def test_fields_compare_by_polynomial():
    assert zandi.Field(0x11D) == zandi.Field(0x11D) != zandi.Field(0x187)
    assert repr(zandi.Field(0x11D)) == "Field(0x11D)"
