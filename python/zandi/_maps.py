# SPDX-License-Identifier: Apache-2.0 OR MIT
"""Symbol maps that carry codes stated with another generator or another
symbol basis onto the library's codes.

The library's codes have consecutive roots in powers of its field's alpha.
A code whose roots are consecutive powers of another primitive element beta
becomes one of them through the field isomorphism phi that sends beta to x
(2) in the field of beta's minimal polynomial Q, where x is primitive: phi
is GF(2)-linear and multiplicative, so it maps the code's words, symbol by
symbol, onto the words of the code over Q with roots 2^j. Each direction is
a 256-entry table.
"""
from __future__ import annotations

from math import gcd
from typing import List, Optional, Tuple

from . import Field

Tables = Tuple[bytes, bytes]


def is_primitive(field: Field, element: int) -> bool:
    """Whether ``element`` generates the multiplicative group of ``field``."""
    if not 1 <= element < field.order:
        return False
    return gcd(field.log(element), field.order - 1) == 1


def minimal_polynomial(field: Field, beta: int) -> int:
    """The minimal polynomial of a primitive ``beta`` over GF(2), as a bit
    mask: the product of x + c over its m conjugates c = beta^(2^i)."""
    coefficients: List[int] = [1]  # constant term first
    conjugate = beta
    for _ in range(field.degree):
        product = [0] * (len(coefficients) + 1)
        for i, c in enumerate(coefficients):
            product[i + 1] ^= c
            product[i] ^= field.mul(c, conjugate)
        coefficients = product
        conjugate = field.mul(conjugate, conjugate)
    return sum((c & 1) << i for i, c in enumerate(coefficients))


def isomorphism(field: Field, beta: int) -> Tuple[Field, Optional[Tables]]:
    """The field in which the library computes codes with roots beta^j, and
    the tables (into it, back) of phi: beta^i -> 2^i; no tables when beta is
    already the field's alpha."""
    if beta == field.primitive_element:
        return field, None
    target = Field(minimal_polynomial(field, beta))
    forward = bytearray(256)
    inverse = bytearray(256)
    power = 1
    for i in range(field.order - 1):
        image = target.exp(i)
        forward[power] = image
        inverse[image] = power
        power = field.mul(power, beta)
    return target, (bytes(forward), bytes(inverse))


def compose(tables: Optional[Tables], into: bytes, back: bytes) -> Tables:
    """Tables that first apply ``into`` and then phi (and back: phi's
    inverse, then ``back``)."""
    if tables is None:
        return into, back
    forward, inverse = tables
    return bytes(forward[s] for s in into), bytes(back[s] for s in inverse)


def ccsds_dual_basis() -> Tables:
    """The CCSDS dual basis over x^8 + x^7 + x^2 + x + 1, both directions
    (conventional to dual, dual to conventional).

    With gamma = alpha^117, the dual form of z has the bits
    z_i = Tr(z gamma^i), z_0 the most significant, where
    Tr(t) = t + t^2 + t^4 + ... + t^128.
    """
    field = Field(0x187)
    gamma = field.exp(117)

    def trace(t: int) -> int:
        total, square = 0, t
        for _ in range(8):
            total ^= square
            square = field.mul(square, square)
        return total  # 0 or 1

    to_dual = bytearray(256)
    from_dual = bytearray(256)
    for z in range(256):
        dual, term = 0, z
        for i in range(8):
            dual |= trace(term) << (7 - i)
            term = field.mul(term, gamma)
        to_dual[z] = dual
        from_dual[dual] = z
    return bytes(to_dual), bytes(from_dual)
