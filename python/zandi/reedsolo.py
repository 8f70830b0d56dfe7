# SPDX-License-Identifier: Apache-2.0 OR MIT
"""A drop-in for reedsolo's ``RSCodec``, computed by the zandi library.

    from zandi.reedsolo import RSCodec, ReedSolomonError

takes the same arguments and returns the same values as reedsolo's
(``encode`` and ``decode`` return bytearrays; ``decode`` the triple
message, message + ecc, errata positions; ``check`` one flag a chunk;
``maxerrata`` the Singleton bound). Long inputs are split into chunks of
``nsize`` bytes (``nsize - nsym`` message bytes when encoding), the last one
shorter; a chunk shorter than 2^c_exp - 1 is a shortened codeword, padded
with virtual leading zeros. Errata positions are those inside each chunk,
erasures first (as given), then the errors found from the last byte down.

As in reedsolo, ``prim`` is the field polynomial (0x11D is
x^8 + x^4 + x^3 + x^2 + 1; not libfec's root step) and ``generator`` the
primitive element whose powers generator^(fcr + i), i = 0 .. nsym-1, are
the code's roots. Every parameter set with c_exp <= 8, an irreducible
``prim`` and a primitive ``generator`` is served; others raise ValueError.
"""
from __future__ import annotations

import math
from typing import Any, Dict, List, Optional, Tuple, Union

from . import Field, _zandi
from ._maps import is_primitive, isomorphism

__all__ = ["RSCodec", "ReedSolomonError", "find_prime_polys"]


class ReedSolomonError(Exception):
    """A chunk could not be corrected."""


def _mul_no_table(x: int, y: int, prim: int, field_charac_full: int) -> int:
    r = 0
    while y:
        if y & 1:
            r ^= x
        y >>= 1
        x <<= 1
        if prim > 0 and x & field_charac_full:
            x ^= prim
    return r


def _is_prime(v: int) -> bool:
    return v >= 2 and all(v % d for d in range(2, math.isqrt(v) + 1))


def find_prime_polys(generator: int = 2, c_exp: int = 8, fast_primes: bool = False,
                     single: bool = False) -> List[int]:
    """The field polynomials of degree c_exp under which the powers of
    ``generator`` run through every nonzero element, in increasing order
    (only prime numbers among them with ``fast_primes``; the first one only
    with ``single``), as reedsolo finds them."""
    field_charac = 2 ** c_exp - 1
    field_charac_next = 2 ** (c_exp + 1) - 1
    if fast_primes:
        candidates = [p for p in range(field_charac + 1, field_charac_next) if _is_prime(p)]
    else:
        candidates = list(range(field_charac + 2, field_charac_next, 2))
    found = []
    for prim in candidates:
        seen = bytearray(field_charac + 1)
        x, conflict = 1, False
        for _ in range(field_charac):
            x = _mul_no_table(x, generator, prim, field_charac + 1)
            if x > field_charac or seen[x]:
                conflict = True
                break
            seen[x] = 1
        if not conflict:
            found.append(prim)
            if single:
                break
    return found


def _as_buffer(data: Any) -> Any:
    if isinstance(data, str):
        return data.encode("latin-1")
    if isinstance(data, (list, tuple)):
        return bytearray(data)
    return data


class RSCodec:
    """Reed–Solomon codec with reedsolo's interface: ``nsym`` ecc symbols a
    chunk of at most ``nsize`` symbols over GF(2^c_exp) of polynomial
    ``prim``, roots generator^(fcr + i). As reedsolo's, it carries the
    tables ``gf_exp`` and ``gf_log`` and the generator polynomials ``gen``
    (a dict holding nsym's with ``single_gen``, else a list of all)."""

    def __init__(self, nsym: int = 10, nsize: int = 255, fcr: int = 0, prim: int = 0x11D, generator: int = 2,
                 c_exp: int = 8, single_gen: bool = True) -> None:
        if nsize > 255 and c_exp <= 8:
            raise ValueError(f"nsize {nsize} needs a field larger than GF(2^8); zandi serves c_exp <= 8, "
                             f"chunks of at most 255 symbols")
        if not 2 <= c_exp <= 8:
            raise ValueError(f"c_exp is {c_exp}; zandi serves GF(2^2) to GF(2^8)")
        if c_exp != 8 and prim == 0x11D:
            found = find_prime_polys(generator=generator, c_exp=c_exp, fast_primes=True, single=True)
            if not found:
                raise ValueError(f"no field polynomial of degree {c_exp} has {generator} as a primitive element")
            prim = found[0]
            if nsize == 255:
                nsize = 2 ** c_exp - 1
        if nsym >= nsize:
            raise ValueError("ECC symbols must be strictly less than the total message length (nsym < nsize).")
        field_charac = 2 ** c_exp - 1
        if nsize > field_charac:
            raise ValueError(f"nsize {nsize} exceeds 2^c_exp - 1 = {field_charac}, the longest codeword of "
                             f"GF(2^{c_exp})")
        if nsym < 1:
            raise ValueError(f"nsym is {nsym}; a code needs at least one ecc symbol")
        if prim >> c_exp != 1:
            raise ValueError(f"prim 0x{prim:X} is not a polynomial of degree c_exp = {c_exp} "
                             f"(a mask from 0x{1 << c_exp:X} to 0x{(2 << c_exp) - 1:X})")
        try:
            source = Field(prim)
        except ValueError:
            raise ValueError(f"prim 0x{prim:X} is reducible: it defines no field") from None
        if not is_primitive(source, generator):
            raise ValueError(f"generator {generator} is not a primitive element of GF(2^{c_exp}) over "
                             f"prim 0x{prim:X}: its powers do not reach every nonzero element")
        self.nsym = nsym
        self.nsize = nsize
        self.fcr = fcr
        self.prim = prim
        self.generator = generator
        self.c_exp = c_exp
        self.field_charac = field_charac
        self.single_gen = single_gen
        # reedsolo's tables: gf_exp[i] = generator^i (twice over), gf_log its inverse.
        self.gf_exp = bytearray(2 * field_charac)
        self.gf_log = bytearray(field_charac + 1)
        power = 1
        for i in range(field_charac):
            self.gf_exp[i] = self.gf_exp[i + field_charac] = power
            self.gf_log[power] = i
            power = source.mul(power, generator)
        self._source = source
        self.gen: Any = {nsym: self._generator_polynomials(nsym)[nsym]} if single_gen \
            else self._generator_polynomials(nsize - 1)
        self._field, tables = isomorphism(source, generator)
        self._tables = tables if tables else (None, None)
        self._first_root = self._field.exp(fcr)
        self._codecs: Dict[int, _zandi.Codec] = {}

    def _generator_polynomials(self, most: int) -> List[bytearray]:
        """The generator polynomials of 0 .. ``most`` ecc symbols, highest
        power first: prod (x - generator^(fcr + i)), i < nsym."""
        exp, log, full = self.gf_exp, self.gf_log, self.field_charac
        polynomials = [bytearray([1])]
        for i in range(most):
            root_log = (i + self.fcr) % full
            previous = polynomials[-1]
            product = previous + b"\0"
            for j, c in enumerate(previous):
                if c:
                    product[j + 1] ^= exp[log[c] + root_log]
            polynomials.append(product)
        return polynomials

    def _codec(self, nsym: int) -> _zandi.Codec:
        codec = self._codecs.get(nsym)
        if codec is None:
            if not 1 <= nsym < self.nsize:
                raise ValueError(f"nsym is {nsym}; chunks of {self.nsize} symbols take 1 to {self.nsize - 1}")
            codec = _zandi.Codec(self._field._native, nsym, self._first_root, *self._tables)
            self._codecs[nsym] = codec
        return codec

    def encode(self, data: Any, nsym: Optional[int] = None) -> bytearray:
        """``data`` with nsym ecc symbols after every chunk of nsize - nsym."""
        if not nsym:
            nsym = self.nsym
        codec = self._codec(nsym)
        data = _as_buffer(data)
        chunk = self.nsize - nsym
        size = memoryview(data).nbytes
        chunks = -(-size // chunk)
        out = bytearray(size + chunks * nsym)
        codec.encode(data, out, chunk)
        return out

    def decode(self, data: Any, nsym: Optional[int] = None, erase_pos: Optional[Any] = None,
               only_erasures: bool = False) -> Tuple[bytearray, bytearray, bytearray]:
        """Repairs ``data`` chunk by chunk: (message, message + ecc, errata
        positions). ``erase_pos`` lists positions known to be wrong, in the
        whole input; ``only_erasures`` corrects nothing else."""
        if not nsym:
            nsym = self.nsym
        codec = self._codec(nsym)
        work = bytearray(_as_buffer(data))
        nsize = self.nsize
        chunks = -(-len(work) // nsize)
        erasures: Optional[List[List[int]]] = None
        if erase_pos is not None:
            erasures = [[] for _ in range(chunks)]
            for p in erase_pos:
                if p < 0:
                    raise IndexError(f"erasure position {p} is negative")
                if p // nsize >= chunks:
                    raise IndexError(f"erasure position {p} is beyond the data's {len(work)} bytes")
                erasures[p // nsize].append(p % nsize)
            for e in erasures:
                if len(e) > nsym:
                    raise ReedSolomonError("Too many erasures to correct")
        results = codec.decode(work, nsize, erasures, False, only_erasures, True, True)
        errata = bytearray()
        for i, r in enumerate(results):
            if r is None:
                raise ReedSolomonError(f"Could not correct message (chunk {i})")
            errata.extend(r)
        view = memoryview(work)
        message = bytearray().join(view[i:i + nsize][:-nsym] for i in range(0, len(work), nsize))
        return message, work, errata

    def check(self, data: Any, nsym: Optional[int] = None) -> List[bool]:
        """One flag a chunk: whether it is a codeword."""
        if not nsym:
            nsym = self.nsym
        data = _as_buffer(data)
        if memoryview(data).nbytes == 0:
            return []
        return self._codec(nsym).check(data, self.nsize)

    def maxerrata(self, nsym: Optional[int] = None, errors: Optional[int] = None,
                  erasures: Optional[int] = None, verbose: bool = False) -> Tuple[int, int]:
        """The Singleton bound: (errors, erasures) correctable; with
        ``errors`` or ``erasures`` given, what can be corrected beside them."""
        if not nsym:
            nsym = self.nsym
        maxerrors = nsym // 2
        maxerasures = nsym
        if erasures is not None and erasures >= 0:
            if erasures > maxerasures:
                raise ReedSolomonError("Specified number of errors or erasures exceeding the Singleton Bound!")
            maxerrors = (nsym - erasures) // 2
            if verbose:
                print(f"This codec can correct up to {maxerrors} errors and {erasures} erasures simultaneously")
            return maxerrors, erasures
        if errors is not None and errors >= 0:
            if errors > maxerrors:
                raise ReedSolomonError("Specified number of errors or erasures exceeding the Singleton Bound!")
            maxerasures = nsym - errors * 2
            if verbose:
                print(f"This codec can correct up to {errors} errors and {maxerasures} erasures simultaneously")
            return errors, maxerasures
        if verbose:
            print(f"This codec can correct up to {maxerrors} errors and {maxerasures} erasures independently")
        return maxerrors, maxerasures
