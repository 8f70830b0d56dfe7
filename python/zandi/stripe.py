# SPDX-License-Identifier: Apache-2.0 OR MIT
"""The stripe codec: many codewords at once over 2-D arrays (shards x bytes).

A stripe is n shards of equal length; column c across the shards is one
codeword of a Reed–Solomon code, so encode, verify, rebuild and correct work
on NumPy arrays of shape (shards, bytes) in one call each. The stripe
library is not part of this build yet: ``available`` is False and
:class:`StripeCodec` refuses to be made.
"""
from __future__ import annotations

from typing import Any

__all__ = ["available", "StripeCodec"]

available = False


class StripeCodec:
    """Placeholder of the stripe codec (shards x bytes NumPy arrays)."""

    def __init__(self, *args: Any, **kwargs: Any) -> None:
        raise NotImplementedError("this zandi build has no stripe codec yet")
