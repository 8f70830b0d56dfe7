# SPDX-License-Identifier: Apache-2.0 OR MIT
"""The stripe codec: many codewords at once over 2-D arrays (shards x bytes).

A stripe is n shards of equal length, k data shards (0 .. k-1) and n - k
parity shards (k .. n-1); byte c of every shard forms column c, and each
column is one codeword of the Reed–Solomon code ``zandi.Code(field, n, k,
...)`` with the same first root (a shortened code when n < 255). So encode,
update, verify, rebuild and correct each work on a whole stripe in one call.

Shards are a 2-D NumPy array of bytes (shards x bytes) whose rows are each
contiguous (a C-contiguous array, a slice of rows, a column range of a wider
array), or a list of equal-length buffers (bytes, bytearray, memoryview,
1-D uint8 arrays). They are read and written where they lie; the GIL is
released in every call on more than a few hundred bytes, and one codec or
plan may serve many threads at once.

    codec = StripeCodec(14, 10)                  # 10 data + 4 parity shards
    parity = codec.encode(data)                  # data: 10 x L -> 4 x L
    codec.verify(stripe).clean                   # stripe: 14 x L
    codec.rebuild(stripe, erased=[2, 11])        # two lost shards, in place
    codec.correct(stripe)                        # unknown errors, in place

Arguments are checked before any byte is written; a wrong one raises
TypeError, ValueError or IndexError with the argument's name.
"""
from __future__ import annotations

import operator
from typing import Any, Iterable, NamedTuple, Optional, Tuple, Union

from . import Code, Field, _zandi

__all__ = ["available", "StripeCodec", "Plan", "Verified", "Fix", "Corrected"]

#: Whether this build of the package has the stripe codec.
available: bool = hasattr(_zandi, "StripeCodec")

#: How many bad columns, corrections and failed columns a result lists by
#: default (the counts are always complete).
DEFAULT_LIMIT = 1024


class Verified(NamedTuple):
    """What verify found: ``bad_count`` columns are not codewords, the first
    of them (ascending, up to the limit asked for) in ``bad_columns``."""

    bad_count: int
    bad_columns: Tuple[int, ...]

    @property
    def clean(self) -> bool:
        """Whether every column is a codeword."""
        return self.bad_count == 0


class Fix(NamedTuple):
    """One symbol corrected: byte ``column`` of shard ``shard`` was XORed
    with ``value``."""

    column: int
    shard: int
    value: int


class Corrected(NamedTuple):
    """What correct did. ``ok``: every column is now a codeword.
    ``fix_count`` errors were corrected (erased shards' bytes are rebuilt and
    not counted), the first of them in ``fixes`` in column order;
    ``failed_count`` columns could not be corrected and were left exactly as
    they were, the first of them (ascending) in ``failed_columns``."""

    ok: bool
    fix_count: int
    fixes: Tuple[Fix, ...]
    failed_count: int
    failed_columns: Tuple[int, ...]

    @property
    def columns(self) -> Tuple[int, ...]:
        """The columns of ``fixes``, each once, ascending."""
        return tuple(sorted({fix.column for fix in self.fixes}))


def _int(value: Any, name: str) -> int:
    if isinstance(value, bool) or not hasattr(value, "__index__"):
        raise TypeError(f"{name} must be an integer; got {type(value).__name__}")
    index: int = operator.index(value)
    return index


def _limit(limit: Any) -> int:
    count = _int(limit, "limit")
    if count < 0:
        raise ValueError(f"limit is {count}; it must be 0 or more")
    return count


def _rows(shards: Any, name: str) -> Tuple[int, int]:
    """(rows, bytes a row) of a 2-D array or a list of buffers, for sizing
    a result; the native call checks the rest."""
    try:
        view = memoryview(shards)
    except TypeError:
        pass
    else:
        with view:
            if view.ndim != 2:
                raise ValueError(f"{name} must be 2-D (shards x bytes); it has {view.ndim} dimensions")
            shape = view.shape or (0, 0)
            return shape[0], shape[1]
    if isinstance(shards, (str, bytes)) or not hasattr(shards, "__len__"):
        raise TypeError(f"{name} must be a 2-D array of bytes (shards x bytes) or a list of equal-length "
                        f"buffers; got {type(shards).__name__}")
    items = list(shards)
    if not items:
        return 0, 0
    try:
        with memoryview(items[0]) as first:
            return len(items), first.nbytes
    except TypeError:
        raise TypeError(f"{name}[0] must be a buffer of bytes; got {type(items[0]).__name__}") from None


class StripeCodec:
    """The stripe codec of n shards, k of them data, over ``field`` (a field
    polynomial of degree 8 or a :class:`zandi.Field` of degree 8; the default
    is 0x11D). The first root is an element (``first_root=``) or a power of
    alpha (``first_root_exponent=``), as for :class:`zandi.Code`; the
    default is first_root=1 (alpha^0).
    """

    __slots__ = ("_code", "_native")

    def __init__(self, n: int, k: int, field: Union[int, Field] = 0x11D, *, first_root: Optional[int] = None,
                 first_root_exponent: Optional[int] = None) -> None:
        if not available:
            raise NotImplementedError("this build of zandi has no stripe codec")
        if not isinstance(field, Field):
            polynomial = _int(field, "field")
            if not 0x100 <= polynomial <= 0x1FF:
                raise ValueError(f"field is 0x{polynomial:X}; the stripe codec works over fields of degree 8 "
                                 f"(polynomials 0x100 to 0x1FF, such as 0x11D)")
            field = Field(polynomial)
        elif field.degree != 8:
            raise ValueError(f"field is {field!r}, of degree {field.degree}; the stripe codec works over fields "
                             f"of degree 8")
        n, k = _int(n, "n"), _int(k, "k")
        if not 2 <= n <= 255:
            raise ValueError(f"n is {n}; a stripe has 2 to 255 shards")
        if first_root is not None:
            first_root = _int(first_root, "first_root")
        if first_root_exponent is not None:
            first_root_exponent = _int(first_root_exponent, "first_root_exponent")
        self._code = Code(field, n, k, first_root=first_root, first_root_exponent=first_root_exponent)
        self._native = _zandi.StripeCodec(field._native, n, k, self._code.first_root)

    code = property(lambda self: self._code, doc="The code of every column, a zandi.Code.")
    field = property(lambda self: self._code.field)
    n = property(lambda self: self._code.n, doc="Shards in a stripe.")
    k = property(lambda self: self._code.k, doc="Data shards (0 .. k-1).")
    first_root = property(lambda self: self._code.first_root, doc="The first root as an element.")

    @property
    def nsym(self) -> int:
        """Parity shards, n - k."""
        return self._code.nsym

    @property
    def first_root_exponent(self) -> int:
        """b with first_root = alpha^b."""
        return self._code.first_root_exponent

    def __repr__(self) -> str:
        return (f"StripeCodec({self.n}, {self.k}, {self.field!r}, "
                f"first_root_exponent={self.first_root_exponent})")

    def encode(self, data: Any) -> Any:
        """The n - k parity shards of the k data shards ``data``: a new
        NumPy array of shape (n - k, bytes a shard)."""
        import numpy

        _, length = _rows(data, "data")
        parity = numpy.empty((self.nsym, length), dtype=numpy.uint8)
        self._native.encode(data, parity)
        return parity

    def encode_into(self, data: Any, parity: Any) -> None:
        """Writes the n - k parity shards of ``data`` into ``parity`` (a
        writable 2-D array or a list of n - k writable buffers, each as long
        as a data shard)."""
        self._native.encode(data, parity)

    def encode_part(self, first: int, data: Any, parity: Any, *, accumulate: bool = False) -> None:
        """Writes into ``parity`` (or, with ``accumulate``, adds to it) what
        data shards ``first`` .. ``first + len(data) - 1`` contribute, so a
        stripe can be encoded as its data shards arrive: runs covering all
        k data shards, the first without ``accumulate``, give the parity of
        :meth:`encode`."""
        count, _ = _rows(data, "data")
        self._native.encode_part(_int(first, "first"), count, data, parity, bool(accumulate))

    def update(self, index: int, old: Any, new: Any, parity: Any) -> None:
        """Brings ``parity`` up to date after data shard ``index`` changed
        from ``old`` to ``new`` (buffers of one shard's length), reading no
        other data shard."""
        self._native.update(_int(index, "index"), old, new, parity)

    def verify(self, shards: Any, *, limit: int = DEFAULT_LIMIT) -> Verified:
        """Tests every column of the n ``shards``: the number of columns
        that are not codewords and the first ``limit`` of them."""
        bad_count, bad_columns = self._native.verify(shards, _limit(limit))
        return Verified(bad_count, bad_columns)

    def correct(self, shards: Any, erased: Iterable[int] = (), *, limit: int = DEFAULT_LIMIT) -> Corrected:
        """Finds and corrects unknown errors in the n writable ``shards``,
        column by column, besides the shards listed in ``erased`` (their
        bytes may hold anything; they are rebuilt). A column is corrected
        when it lies within (n - k - len(erased)) / 2 errors of a codeword;
        any other column is left exactly as it was, and the result is then
        not ``ok``. Lists at most ``limit`` fixes and failed columns."""
        ok, fix_count, fixes, failed_count, failed = self._native.correct(shards, tuple(erased), _limit(limit))
        return Corrected(ok, fix_count, tuple(Fix(*fix) for fix in fixes), failed_count, failed)

    def rebuild(self, shards: Any, erased: Iterable[int], wanted: Optional[Iterable[int]] = None) -> None:
        """Rebuilds in place the ``wanted`` shards (every erased one when
        None) of the erasure pattern ``erased`` (up to n - k shard indices)
        from the surviving shards. In a list of buffers only the shards
        rebuilt must be writable, and a shard the rebuild neither reads nor
        writes may be None. For many stripes with one
        pattern, a :class:`Plan` saves the setup each call makes here."""
        self._native.rebuild(shards, tuple(erased), None if wanted is None else tuple(wanted))

    def plan(self, erased: Iterable[int], wanted: Optional[Iterable[int]] = None) -> "Plan":
        """A :class:`Plan` for the erasure pattern ``erased``."""
        return Plan(self, erased, wanted)


class Plan:
    """The rebuild of one erasure pattern, set up once (the decoding matrix
    is inverted here) and used for any number of stripes of its codec's
    shape: the ``wanted`` shards (every erased one when None) of the shards
    ``erased``. It reads every surviving data shard and as many surviving
    parity shards, lowest first, as data shards are erased."""

    __slots__ = ("_codec", "_native")

    def __init__(self, codec: StripeCodec, erased: Iterable[int], wanted: Optional[Iterable[int]] = None) -> None:
        if not isinstance(codec, StripeCodec):
            raise TypeError(f"codec must be a zandi.stripe.StripeCodec; got {type(codec).__name__}")
        self._codec = codec
        self._native = _zandi.StripePlan(codec._native, tuple(erased), None if wanted is None else tuple(wanted))

    codec = property(lambda self: self._codec)

    @property
    def erased(self) -> Tuple[int, ...]:
        return tuple(self._native.erased)

    @property
    def wanted(self) -> Tuple[int, ...]:
        """The shards rebuilt, in the order given."""
        return tuple(self._native.wanted)

    def rebuild(self, shards: Any) -> None:
        """Rebuilds the plan's shards of the n ``shards`` in place."""
        self._native.rebuild(shards)

    def __repr__(self) -> str:
        return f"Plan(erased={list(self.erased)}, wanted={list(self.wanted)})"
