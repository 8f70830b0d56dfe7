# SPDX-License-Identifier: Apache-2.0 OR MIT
"""zandi: Reed–Solomon codes over GF(2^m), m = 1 .. 8, from Python.

The layer here:

    Field(polynomial)             GF(2^m) from its field polynomial (a bit mask)
    Code(field, n, k, first_root=... | first_root_exponent=...)
                                  an RS(n, k) code; n < 2^m - 1 is shortened
    Encoder(code).encode(message) systematic codewords, message first
    Decoder(code).decode(word, erasures)
                                  errors and erasures corrected, or DecodeError

Other modules: ``zandi.codes`` (codes of standards by name: CCSDS, DVB, ATSC,
QR, Data Matrix), ``zandi.reedsolo`` (a drop-in for reedsolo's ``RSCodec``)
and ``zandi.stripe`` (the stripe codec: many codewords at once over 2-D
arrays, shards x bytes).

Buffers are anything with the buffer protocol that holds bytes: bytes,
bytearray, memoryview, NumPy uint8 arrays (a 2-D array holds one word a row).
They are read and written where they lie; the GIL is released in every call
on more than a few hundred bytes.
"""
from __future__ import annotations

from typing import Any, Iterable, List, NamedTuple, Optional, Sequence, Tuple

from . import _zandi

__all__ = ["Field", "Code", "Encoder", "Decoder", "Decoded", "DecodeError", "library_version"]

#: Version text of the C library linked into this package.
library_version: str = _zandi.library_version

_ALGORITHMS = {"berlekamp-massey": False, "bm": False, "euclid": True}


class DecodeError(ValueError):
    """A word could not be corrected; it was left as it was."""


class Field:
    """GF(2^m) defined by its field polynomial, a bit mask that includes x^m.

    ``Field(0x11D)`` is GF(2^8) over x^8 + x^4 + x^3 + x^2 + 1. The
    primitive element alpha is x (2) when x is primitive, otherwise the
    smallest primitive element (3 for 0x11B).
    """

    __slots__ = ("_native",)

    def __init__(self, polynomial: int = 0x11D) -> None:
        self._native = _zandi.Field(polynomial)

    @property
    def polynomial(self) -> int:
        return self._native.polynomial

    @property
    def degree(self) -> int:
        """m: the field has 2^m elements."""
        return self._native.degree

    @property
    def order(self) -> int:
        """The number of elements, 2^m."""
        return self._native.order

    @property
    def primitive_element(self) -> int:
        """alpha, the element whose powers exp() and log() count in."""
        return self._native.alpha

    def add(self, a: int, b: int) -> int:
        return self._native.add(a, b)

    sub = add

    def mul(self, a: int, b: int) -> int:
        return self._native.mul(a, b)

    def div(self, a: int, b: int) -> int:
        """a / b; ValueError for b = 0."""
        return self._native.div(a, b)

    def inv(self, a: int) -> int:
        """1 / a; ValueError for a = 0."""
        return self._native.inv(a)

    def pow(self, a: int, exponent: int) -> int:
        """a^exponent for every integer exponent (a^-1 = 1/a); 0 for a = 0."""
        return self._native.pow(a, exponent)

    def exp(self, exponent: int) -> int:
        """alpha^exponent for every integer exponent."""
        return self._native.exp(exponent)

    def log(self, a: int) -> int:
        """The exponent e, 0 <= e < 2^m - 1, with alpha^e = a; ValueError for 0."""
        return self._native.log(a)

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Field) and other.polynomial == self.polynomial

    def __hash__(self) -> int:
        return hash(self.polynomial)

    def __repr__(self) -> str:
        return f"Field(0x{self.polynomial:X})"


class Code:
    """An RS(n, k) code over ``field``: n - k parity symbols, first root as
    an element (``first_root=``) or as a power of alpha
    (``first_root_exponent=``); the default is first_root=1 (alpha^0).

    The generator is g(x) = prod (x - r * alpha^i), i = 0 .. n-k-1, with r
    the first root. n = 2^m - 1 is the full length; a smaller n is the
    shortened code (2^m - 1 - n virtual leading zeros, never sent). Byte 0
    of a codeword carries the highest power: the message, then the parity.
    """

    __slots__ = ("_field", "_n", "_k", "_first_root", "_codec")

    def __init__(self, field: Field, n: int, k: int, *, first_root: Optional[int] = None,
                 first_root_exponent: Optional[int] = None) -> None:
        if not isinstance(field, Field):
            raise TypeError(f"field must be a zandi.Field; got {type(field).__name__}")
        full = field.order - 1
        if not 2 <= n <= full:
            raise ValueError(f"n is {n}; codes over GF(2^{field.degree}) have length 2 to {full}")
        if not 1 <= k < n:
            raise ValueError(f"k is {k}; a code of length {n} carries 1 to {n - 1} message symbols")
        if first_root is not None and first_root_exponent is not None:
            raise TypeError("give the first root once: first_root= (an element) or first_root_exponent=")
        if first_root_exponent is not None:
            first_root = field.exp(first_root_exponent)
        elif first_root is None:
            first_root = 1
        elif not 1 <= first_root < field.order:
            raise ValueError(f"first_root is {first_root}; it must be a nonzero element, 1 to {full} "
                             f"(for a power of alpha use first_root_exponent=)")
        self._field, self._n, self._k, self._first_root = field, n, k, first_root
        self._codec = _zandi.Codec(field._native, n - k, first_root)

    field = property(lambda self: self._field)
    n = property(lambda self: self._n, doc="Codeword length in symbols.")
    k = property(lambda self: self._k, doc="Message length in symbols.")
    first_root = property(lambda self: self._first_root, doc="The first root as an element.")

    @property
    def nsym(self) -> int:
        """Parity symbols, n - k."""
        return self._n - self._k

    @property
    def first_root_exponent(self) -> int:
        """b with first_root = alpha^b."""
        return self._field.log(self._first_root)

    @property
    def shortened(self) -> bool:
        return self._n < self._field.order - 1

    def __repr__(self) -> str:
        return (f"Code({self._field!r}, n={self._n}, k={self._k}, "
                f"first_root_exponent={self.first_root_exponent})")


def _nbytes(buffer: Any, name: str) -> int:
    try:
        view = memoryview(buffer)
    except TypeError:
        raise TypeError(f"{name} must be a buffer of bytes (bytes, bytearray, memoryview, NumPy uint8 "
                        f"array); got {type(buffer).__name__}") from None
    with view:
        return view.nbytes


def _is_ndarray(obj: Any) -> bool:
    return type(obj).__module__ == "numpy" and type(obj).__name__ == "ndarray"


def _words(size: int, each: int, name: str, what: str) -> int:
    if size == 0 or size % each:
        raise ValueError(f"{name} has {size} bytes; this code takes {each} {what} "
                         f"(or a multiple of {each}: one word after another)")
    return size // each


class Encoder:
    """Systematic encoder of a Code: message, then parity."""

    __slots__ = ("_code",)

    def __init__(self, code: Code) -> None:
        self._code = code

    code = property(lambda self: self._code)

    def encode(self, message: Any) -> Any:
        """The codeword(s) of ``message``: k bytes, or several messages one
        after another (a 2-D NumPy array: one a row). Returns bytes, or a
        NumPy array of n bytes a row for an array."""
        code = self._code
        words = _words(_nbytes(message, "message"), code.k, "message", "message bytes")
        out: Any
        if _is_ndarray(message):
            import numpy
            out = numpy.empty((words, code.n) if message.ndim > 1 else (words * code.n,), dtype=numpy.uint8)
        else:
            out = bytearray(words * code.n)
        code._codec.encode(message, out, code.k)
        return out if _is_ndarray(out) else bytes(out)

    def encode_into(self, message: Any, out: Any) -> None:
        """Writes the codeword(s) of ``message`` into the writable buffer
        ``out`` (n bytes for every k message bytes)."""
        code = self._code
        _words(_nbytes(message, "message"), code.k, "message", "message bytes")
        code._codec.encode(message, out, code.k)


class Decoded(NamedTuple):
    """A corrected word: its message, the codeword, and the positions whose
    bytes the correction changed (in increasing order)."""

    message: bytes
    codeword: bytes
    corrected: Tuple[int, ...]


class Decoder:
    """Errors-and-erasures decoder of a Code: corrects e errors and v
    erasures when 2e + v <= n - k. ``algorithm`` is "berlekamp-massey" (the
    default) or "euclid"; both give the same word within that bound.

    Success means the word left is a codeword; beyond the bound a word
    either fails (DecodeError, the word untouched) or reaches some codeword,
    not necessarily the one sent.
    """

    __slots__ = ("_code", "_euclid")

    def __init__(self, code: Code, *, algorithm: str = "berlekamp-massey") -> None:
        if algorithm not in _ALGORITHMS:
            raise ValueError(f"algorithm is {algorithm!r}; use 'berlekamp-massey' or 'euclid'")
        self._code = code
        self._euclid = _ALGORITHMS[algorithm]

    code = property(lambda self: self._code)

    def decode(self, word: Any, erasures: Iterable[int] = ()) -> Decoded:
        """Corrects a copy of the n-byte ``word``; ``erasures`` lists
        positions known to be unreliable (their bytes may hold anything)."""
        copy = bytearray(word)
        corrected = self.decode_into(copy, erasures)
        k = self._code.k
        return Decoded(bytes(copy[:k]), bytes(copy), corrected)

    def decode_into(self, word: Any, erasures: Iterable[int] = ()) -> Tuple[int, ...]:
        """Corrects the n-byte writable buffer ``word`` in place and returns
        the positions it changed; DecodeError leaves it as it was."""
        n = self._code.n
        size = _nbytes(word, "word")
        if size != n:
            raise ValueError(f"word has {size} bytes; this code takes {n}")
        result = self._code._codec.decode(word, n, (tuple(erasures),), self._euclid)[0]
        if result is None:
            raise DecodeError("the word cannot be corrected")
        return result

    def decode_words(self, words: Any, erasures: Optional[Sequence[Iterable[int]]] = None
                     ) -> List[Optional[Tuple[int, ...]]]:
        """Corrects several words in place (n bytes each, one after another,
        or a 2-D array of n bytes a row): one entry a word, the positions
        changed or None where the word could not be corrected (left as it
        was). ``erasures`` holds one list a word."""
        n = self._code.n
        _words(_nbytes(words, "words"), n, "words", "bytes a word")
        return self._code._codec.decode(words, n, erasures, self._euclid)

    def check(self, word: Any) -> bool:
        """Whether the n-byte ``word`` is a codeword."""
        n = self._code.n
        size = _nbytes(word, "word")
        if size != n:
            raise ValueError(f"word has {size} bytes; this code takes {n}")
        return self._code._codec.check(word, n)[0]
