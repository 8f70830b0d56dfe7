// SPDX-License-Identifier: Apache-2.0 OR MIT
// `zanrs bench`: encoding and decoding speed of a code on data in memory,
// codeword by codeword (the library alone, without the container).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "format.hpp"

namespace zanrs {

// Encodes `bytes` of pseudo-random data (a buffer of at most 16 MiB, used
// again and again) and decodes it clean, with t/2 and with t errors per
// codeword; prints one line a case.
void bench(const CodeSpec& code, std::uint64_t bytes, std::ostream& out);

}  // namespace zanrs
