# SPDX-License-Identifier: Apache-2.0 OR MIT
"""Shared oracles of the Python tests.

libfec (Debian's libfec.so, through ctypes) is the independent Reed–Solomon
implementation every code is compared with; its codes are written with
alpha = x, the first root as the exponent fcr, a root step prim and a pad
for shortened words. The tests skip what needs it when it is absent, unless
ZANDI_REQUIRE_LIBFEC=1 makes its absence a failure (the test stage sets it).
"""
import ctypes
import ctypes.util
import os
import random

import pytest


class LibFec:
    def __init__(self, lib):
        self.lib = lib
        lib.init_rs_char.restype = ctypes.c_void_p
        lib.init_rs_char.argtypes = [ctypes.c_int] * 6
        lib.free_rs_char.argtypes = [ctypes.c_void_p]
        lib.encode_rs_char.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
        lib.decode_rs_char.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int), ctypes.c_int]
        lib.encode_rs_ccsds.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]
        lib.decode_rs_ccsds.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int), ctypes.c_int, ctypes.c_int]

    def code(self, symsize, gfpoly, fcr, prim, nroots, pad):
        return LibFecCode(self.lib, symsize, gfpoly, fcr, prim, nroots, pad)

    def ccsds_encode(self, data, pad=0):
        """Parity of CCSDS RS(255,223) in the dual basis; data has 223 - pad bytes."""
        buf = ctypes.create_string_buffer(bytes(data), len(data))
        parity = ctypes.create_string_buffer(32)
        self.lib.encode_rs_ccsds(buf, parity, pad)
        return parity.raw

    def ccsds_decode(self, word, erasures=(), pad=0):
        buf = ctypes.create_string_buffer(bytes(word), len(word))
        eras = (ctypes.c_int * 32)(*erasures)
        count = self.lib.decode_rs_ccsds(buf, eras, len(erasures), pad)
        return count, buf.raw


class LibFecCode:
    def __init__(self, lib, symsize, gfpoly, fcr, prim, nroots, pad):
        self.lib = lib
        self.nroots = nroots
        self.handle = lib.init_rs_char(symsize, gfpoly, fcr, prim, nroots, pad)
        assert self.handle, "libfec refused the code"

    def __del__(self):
        if getattr(self, "handle", None):
            self.lib.free_rs_char(self.handle)

    def parity(self, message):
        buf = ctypes.create_string_buffer(bytes(message), len(message))
        parity = ctypes.create_string_buffer(self.nroots)
        self.lib.encode_rs_char(self.handle, buf, parity)
        return parity.raw

    def decode(self, word, erasures=()):
        """(corrections or -1, the word after the call)."""
        buf = ctypes.create_string_buffer(bytes(word), len(word))
        eras = (ctypes.c_int * max(self.nroots, 1))(*erasures)
        count = self.lib.decode_rs_char(self.handle, buf, eras, len(erasures))
        return count, buf.raw


@pytest.fixture(scope="session")
def libfec():
    name = ctypes.util.find_library("fec") or "libfec.so"
    try:
        lib = ctypes.CDLL(name)
        lib.init_rs_char
    except (OSError, AttributeError):
        if os.environ.get("ZANDI_REQUIRE_LIBFEC") == "1":
            pytest.fail("libfec is required (ZANDI_REQUIRE_LIBFEC=1) but could not be loaded")
        pytest.skip("libfec is not installed (Debian: libfec-dev)")
    return LibFec(lib)


@pytest.fixture
def rng():
    return random.Random(0x5A4E)


def damage(rng, word, errors, erasures, limit=256):
    """A copy of ``word`` with ``errors`` bytes changed and ``erasures`` more
    positions changed and listed; values stay below ``limit``."""
    damaged = bytearray(word)
    positions = rng.sample(range(len(word)), errors + erasures)
    for p in positions:
        damaged[p] ^= rng.randrange(1, limit)
    return damaged, positions[errors:]
