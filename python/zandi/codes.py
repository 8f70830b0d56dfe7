# SPDX-License-Identifier: Apache-2.0 OR MIT
"""Reed–Solomon codes as standards and other libraries state them.

A :class:`CodeSpec` names a code the way libfec does: the field polynomial
(alpha = x), n and k, the first root as an exponent ``first_root_exponent``
(libfec's fcr), the root step ``root_step`` (libfec's prim: beta =
alpha^root_step) and the symbol basis. Its generator is

    g(x) = prod_{i=0}^{n-k-1} (x - beta^(first_root_exponent + i)),

and n below 2^m - 1 is the shortened code (libfec's pad = 2^m - 1 - n).
:class:`StandardCodec` encodes and decodes such a code in the code's own
symbols. Presets: :func:`ccsds`, :func:`ccsds_e8`, :func:`dvb`, :func:`atsc`,
:func:`qr`, :func:`data_matrix`; :func:`by_name` looks one up by its name.
"""
from __future__ import annotations

from dataclasses import dataclass
from math import gcd
from typing import Any, Callable, Dict, Iterable, List, Optional, Sequence, Tuple

from . import Decoded, Decoder, Encoder, Field, _zandi
from ._maps import ccsds_dual_basis, compose, isomorphism

__all__ = ["CodeSpec", "StandardCodec", "ccsds", "ccsds_e8", "dvb", "atsc", "qr", "data_matrix",
           "by_name", "CCSDS_INTERLEAVE_DEPTHS"]

BASES = ("conventional", "dual")


@dataclass(frozen=True)
class CodeSpec:
    polynomial: int               # field polynomial as a mask including x^m (0x187, 0x11D)
    n: int                        # codeword length; less than 2^m - 1 is shortened
    k: int                        # message length
    first_root_exponent: int = 1  # fcr: roots beta^(fcr + i), taken mod 2^m - 1
    root_step: int = 1            # prim: beta = alpha^root_step
    basis: str = "conventional"   # or "dual": the CCSDS dual basis (0x187 only)


class StandardCodec:
    """Encoder and decoder of a CodeSpec, in the code's own symbols.

    ``encode``, ``encode_into``, ``decode``, ``decode_into``, ``decode_words``
    and ``check`` behave as those of :class:`zandi.Encoder` and
    :class:`zandi.Decoder`; positions and corrections are those of the words
    as sent. ``encode_interleaved`` and ``decode_interleaved`` work on
    frames of interleaved codewords (CCSDS's depths:
    ``CCSDS_INTERLEAVE_DEPTHS``).
    """

    def __init__(self, description: CodeSpec, *, algorithm: str = "berlekamp-massey") -> None:
        source = Field(description.polynomial)
        full = source.order - 1
        if source.degree < 2 or source.primitive_element != 2:
            raise ValueError(f"polynomial 0x{description.polynomial:X} must be primitive (alpha = x), "
                             f"of degree 2 to 8")
        step = description.root_step % full
        if gcd(step, full) != 1:
            raise ValueError(f"root_step {description.root_step} shares a factor with 2^m - 1 = {full}: "
                             f"alpha^{description.root_step} is no primitive element")
        if not 1 <= description.k < description.n <= full:
            raise ValueError(f"n = {description.n}, k = {description.k}: codes over GF(2^{source.degree}) need "
                             f"1 <= k < n <= {full}")
        if description.basis not in BASES:
            raise ValueError(f"basis is {description.basis!r}; use 'conventional' or 'dual'")
        field, tables = isomorphism(source, source.exp(step))
        if description.basis == "dual":
            if description.polynomial != 0x187:
                raise ValueError("the dual basis is defined for the polynomial 0x187 only")
            to_dual, from_dual = ccsds_dual_basis()
            tables = compose(tables, from_dual, to_dual)
        symbols_in, symbols_out = tables if tables else (None, None)
        self.description = description
        self.field = field
        self.n, self.k = description.n, description.k
        first_root = field.exp(description.first_root_exponent)
        self._codec = _zandi.Codec(field._native, description.n - description.k, first_root, symbols_in, symbols_out)
        self._encoder = Encoder(self)  # type: ignore[arg-type]
        self._decoder = Decoder(self, algorithm=algorithm)  # type: ignore[arg-type]

    @property
    def nsym(self) -> int:
        return self.n - self.k

    def encode(self, message: Any) -> Any:
        return self._encoder.encode(message)

    def encode_into(self, message: Any, out: Any) -> None:
        self._encoder.encode_into(message, out)

    def decode(self, word: Any, erasures: Iterable[int] = ()) -> Decoded:
        return self._decoder.decode(word, erasures)

    def decode_into(self, word: Any, erasures: Iterable[int] = ()) -> Tuple[int, ...]:
        return self._decoder.decode_into(word, erasures)

    def decode_words(self, words: Any, erasures: Optional[Sequence[Iterable[int]]] = None
                     ) -> List[Optional[Tuple[int, ...]]]:
        return self._decoder.decode_words(words, erasures)

    def check(self, word: Any) -> bool:
        return self._decoder.check(word)

    # Interleaving of depth I (CCSDS): I codewords side by side, symbol i of
    # codeword j at frame position i*I + j. The message (k*I symbols) is
    # dealt out the same way, so a frame begins with the message unchanged
    # and ends with the parity of each codeword, interleaved. A burst of up
    # to I*(n-k)//2 damaged bytes costs each codeword at most (n-k)//2.

    def encode_interleaved(self, message: Any, depth: int) -> bytes:
        """The frame of ``depth`` codewords of the k*depth-byte ``message``."""
        data = bytes(memoryview(message).cast("B"))
        self._frame_fits(len(data), self.k, depth, "message")
        words = bytearray(self.n * depth)
        self._encoder.encode_into(b"".join(data[j::depth] for j in range(depth)), words)
        frame = bytearray(self.n * depth)
        for j in range(depth):
            frame[j::depth] = words[j * self.n:(j + 1) * self.n]
        return bytes(frame)

    def decode_interleaved(self, frame: Any, depth: int, erasures: Iterable[int] = ()
                           ) -> List[Optional[Tuple[int, ...]]]:
        """Corrects the writable ``frame`` of ``depth`` codewords in place;
        ``erasures`` and the positions reported are frame positions. One
        entry a codeword (codeword j holds positions j, j + depth, ...): the
        positions corrected, or None where it could not be corrected (its
        bytes are then left as they were)."""
        view = memoryview(frame).cast("B")
        if view.readonly:
            raise TypeError("frame must be a writable buffer of bytes")
        self._frame_fits(len(view), self.n, depth, "frame")
        received = view.tobytes()
        words = bytearray().join(received[j::depth] for j in range(depth))
        lists: List[List[int]] = [[] for _ in range(depth)]
        for p in erasures:
            if not 0 <= p < len(view):
                raise IndexError(f"erasure position {p} is outside the frame of {len(view)} bytes")
            lists[p % depth].append(p // depth)
        results = self._decoder.decode_words(words, lists)
        corrected = bytearray(received)
        for j in range(depth):
            corrected[j::depth] = words[j * self.n:(j + 1) * self.n]
        view[:] = corrected
        return [None if r is None else tuple(q * depth + j for q in r) for j, r in enumerate(results)]

    @staticmethod
    def _frame_fits(size: int, each: int, depth: int, name: str) -> None:
        if not isinstance(depth, int) or depth < 1:
            raise ValueError(f"depth is {depth!r}; it must be a positive integer")
        if size != each * depth:
            raise ValueError(f"{name} has {size} bytes; {depth} interleaved words of {each} take {each * depth}")

    def __repr__(self) -> str:
        return f"StandardCodec({self.description!r})"


def ccsds(length: int = 255) -> CodeSpec:
    """CCSDS TM channel coding, E = 16: RS(255,223) over 0x187, roots
    beta^112 .. beta^143 with beta = alpha^11, dual-basis symbols; a smaller
    length is the standard's virtual fill."""
    return CodeSpec(0x187, length, length - 32, 112, 11, "dual")


def ccsds_e8(length: int = 255) -> CodeSpec:
    """CCSDS, E = 8: RS(255,239), roots beta^120 .. beta^135."""
    return CodeSpec(0x187, length, length - 16, 120, 11, "dual")


#: The interleave depths CCSDS allows.
CCSDS_INTERLEAVE_DEPTHS = (1, 2, 3, 4, 5, 8)


def dvb() -> CodeSpec:
    """DVB: RS(204,188), shortened from RS(255,239) over 0x11D, roots alpha^0 .. alpha^15."""
    return CodeSpec(0x11D, 204, 188, 0, 1)


def atsc() -> CodeSpec:
    """ATSC digital television: RS(207,187) over 0x11D, roots alpha^0 .. alpha^19."""
    return CodeSpec(0x11D, 207, 187, 0, 1)


def qr(n: int, k: int) -> CodeSpec:
    """A QR Code block: over 0x11D, roots alpha^0 .. alpha^(n-k-1)."""
    return CodeSpec(0x11D, n, k, 0, 1)


def data_matrix(n: int, k: int) -> CodeSpec:
    """A Data Matrix ECC 200 block: over 0x12D, roots alpha^1 .. alpha^(n-k)."""
    return CodeSpec(0x12D, n, k, 1, 1)


_PRESETS: Dict[str, Callable[..., CodeSpec]] = {
    "ccsds": ccsds, "ccsds_e8": ccsds_e8, "dvb": dvb, "atsc": atsc, "qr": qr, "data_matrix": data_matrix,
}


def by_name(name: str, *args: int) -> CodeSpec:
    """The preset called ``name`` ("ccsds", "ccsds_e8", "dvb", "atsc", "qr",
    "data_matrix"), with its arguments: ``by_name("qr", 26, 16)``."""
    try:
        preset = _PRESETS[name]
    except KeyError:
        raise ValueError(f"no standard code {name!r}; known: {', '.join(sorted(_PRESETS))}") from None
    return preset(*args)
